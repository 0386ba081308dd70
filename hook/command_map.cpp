// The hot-key command map. The hook procedure only decides which row a key
// has; the row's work — clipboard traffic and injected keys — is done from
// the host thread's message loop right after the hook has returned, with the
// modifiers and the foreground window as they were when the key was pressed.
#include "hook/command_map.h"

#include "hook/actions.h"
#include "hook/clipboard.h"
#include "hook/keyseq.h"
#include "hook/state.h"
#include "hook/stores.h"
#include "platform/desktop.h"

namespace {

// A hot key waiting for its work to be done.
struct HotKey {
  unsigned vk;
  bool shift;
  bool control;
  plat::WindowHandle foreground;
};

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
  SendKeySequence(sequence);
}

void StoreSelection(const HotKey& key, int index) {
  clipState.actionArg = index;
  Arm(key, ACT_STORE_BUFFER, key.shift ? KEYSEQ_CUT : KEYSEQ_COPY);
}

// The work of a key-down while Caps Lock is held.
void RunHotKey(const HotKey& key) {
  const unsigned vk = key.vk;
  switch (vk) {
    case VK_RUN_PENDING: RunPendingAction(); break;
    case VK_TAB_KEY: Arm(key, key.shift ? ACT_OUTDENT : ACT_INDENT, KEYSEQ_CUT); break;
    case VK_ENTER_KEY: SendKeySequence(KEYSEQ_TOGGLE_CAPS); break;
    case 'A': Arm(key, ACT_INVERT_CASE, KEYSEQ_CUT); break;
    case 'C': Arm(key, ACT_CAPTURE, KEYSEQ_COPY); break;
    case 'E': Arm(key, ACT_NOTIFY_COPIED, KEYSEQ_COPY); break;
    case 'F':
      if (FileListToText()) SendKeySequence(KEYSEQ_PASTE);
      break;
    case 'H': StoreSelection(key, 0); break;
    case 'J': StoreSelection(key, 1); break;
    case 'K': StoreSelection(key, 2); break;
    case 'L': StoreSelection(key, 3); break;
    case 'Y': PasteNumberedBuffer(0); break;
    case 'U': PasteNumberedBuffer(1); break;
    case 'I': PasteNumberedBuffer(2); break;
    case 'O': PasteNumberedBuffer(3); break;
    case 'Q': Arm(key, ACT_UPPER_CASE, KEYSEQ_CUT); break;
    case 'R': Arm(key, ACT_PREFIX_LINES, KEYSEQ_CUT); break;
    case 'S': Arm(key, ACT_CAPITALIZE, KEYSEQ_CUT); break;
    case 'T': Arm(key, ACT_SUFFIX_LINES, KEYSEQ_CUT); break;
    case 'V': PasteHistoryEntry(0); break;
    case 'W': Arm(key, ACT_COLLAPSE_BLANKS, KEYSEQ_CUT); break;
    case 'X': Arm(key, ACT_CAPTURE, KEYSEQ_CUT); break;
    case 'Z': Arm(key, ACT_LOWER_CASE, KEYSEQ_CUT); break;
    default:
      if (vk >= '1' && vk <= '9') {
        PasteHistoryEntry(static_cast<int>(vk) - '1');
      } else if (vk >= VK_NUMPAD1_KEY && vk <= VK_NUMPAD9_KEY) {
        const int n = static_cast<int>(vk - VK_NUMPAD1_KEY);
        if (key.shift || key.control)
          StoreSelection(key, n);
        else
          PasteNumberedBuffer(n);
      } else if (vk >= VK_F3_KEY && vk <= VK_F8_KEY) {
        clipState.actionArg = static_cast<int>(vk - VK_F3_KEY);
        Arm(key, ACT_NOTIFY_CUT, KEYSEQ_CUT);
      }
      break;
  }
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

}  // namespace

void ResetCommandQueueForTest() { queueHead = queueLength = 0; }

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
