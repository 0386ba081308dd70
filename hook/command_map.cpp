// The hot-key command map. The hook procedure only decides which row a key
// has; the row's work — clipboard traffic and injected keys — is done from
// the host thread's message loop right after the hook has returned, with the
// modifiers and the foreground window as they were when the key was pressed.
#include "hook/command_map.h"

#include <cstdlib>

#include "hook/actions.h"
#include "hook/clipboard.h"
#include "hook/keyseq.h"
#include "hook/restore.h"
#include "hook/state.h"
#include "hook/stores.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"

namespace {

// Per process: the hook runs in the process that installed it, and so does
// the work. A full queue drops the newest key: a burst that outruns the
// message loop loses hot keys, never text.
constexpr unsigned QUEUE_SIZE = 32;
HotKey queue[QUEUE_SIZE];
unsigned queueHead = 0, queueLength = 0;

// Deferred commands: the action is armed before the key sequence goes out,
// so it is in place when the resulting clipboard change is reported.
void Arm(const HotKey& key, int action, int sequence) {
  ArmAction(action, key.foreground);
  if (ActionPastes(action))
    SendKeySequenceBeforePaste(sequence);
  else
    SendKeySequence(sequence);
}

// The work of a key-down while Caps Lock is held.
void RunHotKey(const HotKey& key) {
  const int index = CommandRowIndex(key.vk);
  if (index < 0) return;
  const CommandRow& row = COMMAND_ROWS[index];
  row.work(key, row.arg + static_cast<int>(key.vk - row.first));
}

void RunQueuedHotKeys() {
  // A key's work may run a message loop of its own (the clipboard owner is
  // asked for its data): take each key off the queue before its work.
  while (queueLength > 0) {
    const HotKey key = queue[queueHead];
    queueHead = (queueHead + 1) % QUEUE_SIZE;
    --queueLength;
    RunHotKey(key);
  }
}

void Defer(unsigned vk) {
  if (queueLength == QUEUE_SIZE) return;
  queue[(queueHead + queueLength) % QUEUE_SIZE] =
      HotKey{vk, clipState.shiftDown, clipState.controlDown, plat::ForegroundWindow()};
  ++queueLength;
  if (!plat::RunSoon(RunQueuedHotKeys)) --queueLength;
}

// Before a command injects the cut or copy it asks the application for:
// an application that changes the clipboard waits on its owner (Wine's
// open waits five seconds for one that does not answer, past the action's
// lifetime, and a cut text would never come back), so with an owner that
// does not answer the command does nothing; with restoring on (`keep`), the
// copy of the user's clipboard is taken, and an owner too slow to render it
// makes the command do nothing as well.
bool ReadyForChange(const HotKey& key, bool keep) {
  if (!plat::ClipboardOwnerAnswers()) return false;
  return !keep || KeepClipboard(key.foreground);
}

}  // namespace

namespace row_work {

void RunPending(const HotKey&, int) { RunPendingAction(); }
void ToggleCaps(const HotKey&, int) { SendKeySequence(KEYSEQ_TOGGLE_CAPS); }
void FileNames(const HotKey& key, int) {
  if (KeepClipboard(key.foreground) && FileListToText()) SendKeySequence(KEYSEQ_PASTE);
}
// The user's own cut (Caps+X) is not given back; a text action's cut is.
void CutFor(const HotKey& key, int action) {
  if (ReadyForChange(key, action != ACT_CAPTURE)) Arm(key, action, KEYSEQ_CUT);
}
// Caps+E's copy goes to a plug-in whose answer the host pastes: given back.
void CopyFor(const HotKey& key, int action) {
  if (ReadyForChange(key, action != ACT_CAPTURE)) Arm(key, action, KEYSEQ_COPY);
}
void Indent(const HotKey& key, int) {
  if (ReadyForChange(key, true)) Arm(key, key.shift ? ACT_OUTDENT : ACT_INDENT, KEYSEQ_CUT);
}
void StoreSelection(const HotKey& key, int buffer) {
  if (!ReadyForChange(key, true)) return;
  clipState.actionArg = buffer;
  Arm(key, ACT_STORE_BUFFER, key.shift ? KEYSEQ_CUT : KEYSEQ_COPY);
}
void PasteBuffer(const HotKey&, int buffer) { PasteNumberedBuffer(buffer); }
void PasteHistory(const HotKey&, int entry) { PasteHistoryEntry(entry); }
void Keypad(const HotKey& key, int buffer) {
  if (key.shift || key.control)
    StoreSelection(key, buffer);
  else
    PasteNumberedBuffer(buffer);
}
void RunPlugin(const HotKey& key, int slot) {
  if (!ReadyForChange(key, true)) return;
  clipState.actionArg = slot;
  Arm(key, ACT_NOTIFY_CUT, KEYSEQ_CUT);
}

}  // namespace row_work

bool FileListToText() {
  char16_t* list = GetClipboardFileNames();
  // An empty text would only replace the files with nothing.
  const bool done = list != nullptr && list[0] != u'\0' && PutCommandText(list);
  free(list);
  return done;
}

void ResetCommandQueueForTest() { queueHead = queueLength = 0; }

void DropQueuedHotKeys() { queueHead = queueLength = 0; }

RowVerdict RunCommandRow(unsigned vk, bool keyDown) {
  if (vk == VK_RUN_PENDING) {
    Defer(vk);
    return ROW_SWALLOW;
  }
  if (!clipState.capsDown) {
    // Plain Control + C / Control + X: the application copies or cuts as
    // usual, and what it puts on the clipboard is captured.
    if ((vk == VK_C_KEY || vk == VK_X_KEY) && keyDown && clipState.controlDown)
      ArmAction(ACT_CAPTURE, plat::ForegroundWindow());
    return ROW_PASS;
  }
  if (!keyDown) {
    // The key-ups of Enter and V reach the application; all others are swallowed.
    return (vk == VK_ENTER_KEY || vk == VK_V_KEY) ? ROW_PASS : ROW_SWALLOW;
  }
  Defer(vk);
  return ROW_SWALLOW;
}
