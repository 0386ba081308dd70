// History ring and numbered buffers.
#include "hook/stores.h"

#include <cstdlib>
#include <cstring>

#include "hook/actions.h"
#include "hook/clipboard.h"
#include "hook/heap.h"
#include "hook/keyseq.h"
#include "hook/messages.h"
#include "hook/state.h"
#include "platform/clipboard.h"

namespace {

bool IsHistoryId(int id) { return id >= HISTORY_ID_FIRST && id < HISTORY_ID_FIRST + STORE_SLOTS; }
bool IsBufferId(int id) { return id >= BUFFER_ID_FIRST && id < BUFFER_ID_FIRST + STORE_SLOTS; }

// The slot a buffer id names; null for the live clipboard.
char** StoreSlot(int id) {
  if (IsHistoryId(id)) return &HistoryRing[HistorySlot(id - HISTORY_ID_FIRST)];
  if (IsBufferId(id)) return &NumberedBuffers[id - BUFFER_ID_FIRST];
  return nullptr;
}

void PasteText(const char* text) {
  if (text == nullptr) return;
  SetClipboardText(text);
  SendKeySequence(KEYSEQ_PASTE);
}

}  // namespace

int HistorySlot(int n) {
  const int s = clipState.historyHead + n;
  return s > 8 ? s - 9 : s;
}

char* CopyText(const char* text) {
  const size_t length = strlen(text);
  if (length == SIZE_MAX) return nullptr;
  char* copy = static_cast<char*>(HeapAllocate(length + 1));
  if (copy) memcpy(copy, text, length + 1);
  return copy;
}

void PushHistory(char* text) {
  clipState.historyHead = clipState.historyHead > 0 ? clipState.historyHead - 1 : 8;
  free(HistoryRing[clipState.historyHead]);
  HistoryRing[clipState.historyHead] = text;
}

void CaptureClipboardToHistory() {
  if (plat::OpenClipboardUnowned()) {
    // Content that its owner keeps out of clipboard history (password
    // managers do) is never recorded; the ring stays as it was.
    char* copy = nullptr;
    if (!ClipboardContentIsPrivate() && CopyOpenClipboardText(&copy)) PushHistory(copy);
    plat::CloseOpenClipboard();
  }
  NotifyHost(UWM_HISTORY_CHANGED);
}

void BeginStoreBuffer(int index) {
  clipState.pendingAction = ACT_STORE_BUFFER;
  clipState.actionArg = index;
  SendKeySequence(clipState.shiftDown ? KEYSEQ_CUT : KEYSEQ_COPY);
}

void StoreClipboardInBuffer(int index) {
  char* copy = GetClipboardTextCopy();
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
  if (char** slot = StoreSlot(id)) {
    if (*slot != nullptr) outstandingCopy = CopyText(*slot);
  } else {
    outstandingCopy = GetClipboardTextCopy();
  }
  return outstandingCopy;
}

bool FreeBufferData() {
  if (outstandingCopy == nullptr) return false;
  free(outstandingCopy);
  outstandingCopy = nullptr;
  return true;
}

void SetBufferData(int id, char* text) {
  if (text == nullptr) return;
  char** slot = StoreSlot(id);
  if (slot == nullptr) {
    SetClipboardText(text);
    return;
  }
  // Replaced where it stands: a history entry is not pushed, a buffer's old
  // text is discarded.
  free(*slot);
  *slot = CopyText(text);
  if (IsHistoryId(id))
    NotifyHost(UWM_HISTORY_CHANGED);
  else
    NotifyHost(UWM_BUFFER_CHANGED, id - BUFFER_ID_FIRST);
}

bool PasteBuffer(int id) {
  if (IsBufferId(id))
    PasteNumberedBuffer(id - BUFFER_ID_FIRST);
  else if (IsHistoryId(id))
    PasteHistoryEntry(id - HISTORY_ID_FIRST);
  else
    SendKeySequence(KEYSEQ_PASTE);
  return true;
}
