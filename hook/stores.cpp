// History ring and numbered buffers.
#include "hook/stores.h"

#include <cstdlib>
#include <cstring>

#include "hook/clipboard.h"
#include "hook/host_post.h"
#include "hook/keyseq.h"
#include "hook/restore.h"
#include "hook/state.h"
#include "hook/text.h"
#include "hook/timing.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/input.h"

namespace {

bool IsHistoryId(int id) { return id >= HISTORY_ID_FIRST && id < HISTORY_ID_FIRST + STORE_SLOTS; }
bool IsBufferId(int id) { return id >= BUFFER_ID_FIRST && id < BUFFER_ID_FIRST + STORE_SLOTS; }

// The slot a buffer id names; null for the live clipboard.
char16_t** StoreSlot(int id) {
  if (IsHistoryId(id)) return &HistoryRing[HistorySlot(id - HISTORY_ID_FIRST)];
  if (IsBufferId(id)) return &NumberedBuffers[id - BUFFER_ID_FIRST];
  return nullptr;
}

// A store's paste and the host's paste of a content: when the content
// cannot be put there (no memory, a clipboard held or its owner hung), the
// clipboard keeps what it held and nothing is pasted.
bool PasteContent(const HookClipBlock* blocks, size_t count) {
  if (!KeepClipboard(plat::ForegroundWindow()) || !PutCommandBlocks(blocks, count)) return false;
  SendKeySequence(KEYSEQ_PASTE);
  return true;
}

void PasteText(const char16_t* text) {
  size_t bytes;
  if (text == nullptr || !TextBlockSize(TextLength(text), sizeof(char16_t), &bytes)) return;
  const HookClipBlock block{CF_UNICODETEXT, text, static_cast<unsigned long>(bytes)};
  PasteContent(&block, 1);
}

// A hot key's command waits for the cut or copy it asked the application
// for: a paste now would be taken for that change.
bool CommandInFlight() {
  return __atomic_load_n(&clipState.pendingAction, __ATOMIC_SEQ_CST) != 0 &&
         plat::TickCount() - __atomic_load_n(&clipState.armedTick, __ATOMIC_SEQ_CST) <= PENDING_ACTION_LIFETIME_MS;
}

// The paste of the clipboard as it stands. While a command's copy of the
// user's clipboard waits and the clipboard holds the application's own text
// (a cut put back as it was), that text is offered again, so that the paste's
// read tells when the copy may go back.
void PasteLiveClipboard() {
  if (ClipboardCopyKept() && !CommandTextOffered()) {
    char16_t* text = GetClipboardTextCopy();
    if (text) PutCommandText(text);
    free(text);
  }
  SendKeySequence(KEYSEQ_PASTE);
}

}  // namespace

int HistorySlot(int n) {
  const int s = historyHead + n;
  return s > 8 ? s - 9 : s;
}

void PushHistory(char16_t* text) {
  historyHead = historyHead > 0 ? historyHead - 1 : 8;
  free(HistoryRing[historyHead]);
  HistoryRing[historyHead] = text;
}

void CaptureClipboardToHistory() {
  {
    const LibraryClipboard clipboard;
    // Content that its owner keeps out of clipboard history (password
    // managers do) is never recorded; the ring stays as it was. So it does
    // when there is no memory for the copy: an empty entry pushed in its
    // place would cost the oldest entry for nothing.
    char16_t* copy = nullptr;
    if (clipboard.open() && !plat::ClipboardContentIsPrivate() && CopyOpenClipboardText(&copy) && copy) PushHistory(copy);
  }
  NotifyHost(UWM_HISTORY_CHANGED);
}

void StoreClipboardInBuffer(int index) {
  char16_t* copy = GetClipboardTextCopy();
  // The buffer's previous text is not lost: it becomes the newest history entry.
  if (NumberedBuffers[index] != nullptr) PushHistory(NumberedBuffers[index]);
  NumberedBuffers[index] = copy;
  NotifyHost(UWM_BUFFER_CHANGED, BUFFER_ID_FIRST + index);
}

void PasteHistoryEntry(int n) { PasteText(HistoryRing[HistorySlot(n)]); }

void PasteNumberedBuffer(int index) { PasteText(NumberedBuffers[index]); }

char* GetBufferData(int id) {
  // One copy at a time: the host gives it back with FreeBufferData first.
  if (outstandingCopy != nullptr) return nullptr;
  char* copy;
  if (char16_t** slot = StoreSlot(id))
    copy = TextToAnsi(*slot);
  else
    copy = GetClipboardAnsiCopy();
  outstandingCopy = copy;
  return copy;
}

// The host's wide unit is the library's own (16 bits on Windows; char16_t
// natively), so the copy goes out as it is.
static_assert(sizeof(HookWideChar) == sizeof(char16_t), "the wide exports pass UTF-16 units");

HookWideChar* GetBufferDataW(int id) {
  if (outstandingCopy != nullptr) return nullptr;
  char16_t* copy;
  if (char16_t** slot = StoreSlot(id))
    copy = *slot ? CopyText(*slot) : nullptr;
  else
    copy = GetClipboardTextCopy();
  outstandingCopy = copy;
  return reinterpret_cast<HookWideChar*>(copy);
}

bool FreeBufferData() {
  if (outstandingCopy == nullptr) return false;
  free(outstandingCopy);
  outstandingCopy = nullptr;
  return true;
}

namespace {

// Store `id` (or the live clipboard) takes `copy`, a heap text of its own or
// null when there was no memory for it.
void TakeStoreText(int id, char16_t* copy) {
  char16_t** slot = StoreSlot(id);
  if (slot == nullptr) {
    // The host's answer for a paste (a plug-in's, a menu's): what the user
    // had goes back once it has been pasted, when a command has not kept it
    // already.
    if (copy && KeepClipboard(plat::ForegroundWindow())) PutCommandText(copy);
    free(copy);
    return;
  }
  // Replaced where it stands: a history entry is not pushed, a buffer's old
  // text is discarded — once the new one is in hand. Without memory for it
  // the old text stays.
  if (copy) {
    free(*slot);
    *slot = copy;
  }
  if (IsHistoryId(id))
    NotifyHost(UWM_HISTORY_CHANGED);
  else
    NotifyHost(UWM_BUFFER_CHANGED, id - BUFFER_ID_FIRST);
}

}  // namespace

void SetBufferData(int id, char* text) {
  if (text == nullptr) return;
  TakeStoreText(id, AnsiToText(text));
}

void SetBufferDataW(int id, const HookWideChar* text) {
  if (text == nullptr) return;
  TakeStoreText(id, CopyText(reinterpret_cast<const char16_t*>(text)));
}

bool PasteBuffer(int id) {
  if (IsBufferId(id))
    PasteNumberedBuffer(id - BUFFER_ID_FIRST);
  else if (IsHistoryId(id))
    PasteHistoryEntry(id - HISTORY_ID_FIRST);
  else
    PasteLiveClipboard();
  return true;
}

bool CommandAwaitsClipboard() { return CommandInFlight(); }

bool PasteBlocks(const HookClipBlock* blocks, int count) {
  if (blocks == nullptr || count <= 0 || count > HOOK_PASTE_BLOCKS_MAX || CommandInFlight()) return false;
  for (int i = 0; i < count; ++i)
    if (blocks[i].size > 0 && blocks[i].data == nullptr) return false;
  return PasteContent(blocks, static_cast<size_t>(count));
}
