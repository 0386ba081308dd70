// The history ring of the last nine captured clipboard texts and the nine
// numbered buffers, and how the host and the hot keys read, write and paste
// them.
#pragma once

#include "contract/hook_contract.h"
#include "contract/hook_exports.h"

// Exports (see contract/hook_exports.h).
char* GetBufferData(int id);
void SetBufferData(int id, char* text);
HookWideChar* GetBufferDataW(int id);
void SetBufferDataW(int id, const HookWideChar* text);
bool FreeBufferData();
bool PasteBuffer(int id);
bool PasteBlocks(const HookClipBlock* blocks, int count);
// Export: whether a hot key's command waits for the cut or copy it asked the
// application for (of any attached process, within its lifetime); from any
// thread. A paste meanwhile would be taken for that change, and a read of
// the clipboard could make the application's cut fail.
bool CommandAwaitsClipboard();

// Makes `text` (which may be null) the newest history entry, taking it over;
// the oldest entry leaves the ring.
void PushHistory(char16_t* text);
// Pushes a copy of the clipboard text and tells the host the ring may have changed.
void CaptureClipboardToHistory();
// Stores the selection that the application has just cut or copied in
// buffer `index`.
void StoreClipboardInBuffer(int index);
// Pastes the history entry of age `n` / buffer `index` (0-8); an empty one does nothing.
void PasteHistoryEntry(int n);
void PasteNumberedBuffer(int index);

// The slot that holds the history entry of age `n` (0-8).
int HistorySlot(int n);
