// The hot-key command map.
#include "hook/command_map.h"

#include "hook/actions.h"
#include "hook/clipboard.h"
#include "hook/keyseq.h"
#include "hook/state.h"
#include "hook/stores.h"

namespace {

// Deferred commands: the action is armed before the key sequence goes out,
// so it is in place when the resulting clipboard change is reported.
void Arm(int action, int sequence) {
  ArmAction(action);
  SendKeySequence(sequence);
}

// The work of a key-down while Caps Lock is held.
void RunCapsRow(unsigned vk) {
  switch (vk) {
    case VK_TAB_KEY: Arm(clipState.shiftDown ? ACT_OUTDENT : ACT_INDENT, KEYSEQ_CUT); break;
    case VK_ENTER_KEY: SendKeySequence(KEYSEQ_TOGGLE_CAPS); break;
    case 'A': Arm(ACT_INVERT_CASE, KEYSEQ_CUT); break;
    case 'C': Arm(ACT_CAPTURE, KEYSEQ_COPY); break;
    case 'E': Arm(ACT_NOTIFY_COPIED, KEYSEQ_COPY); break;
    case 'F':
      if (FileListToText()) SendKeySequence(KEYSEQ_PASTE);
      break;
    case 'H': BeginStoreBuffer(0); break;
    case 'J': BeginStoreBuffer(1); break;
    case 'K': BeginStoreBuffer(2); break;
    case 'L': BeginStoreBuffer(3); break;
    case 'Y': PasteNumberedBuffer(0); break;
    case 'U': PasteNumberedBuffer(1); break;
    case 'I': PasteNumberedBuffer(2); break;
    case 'O': PasteNumberedBuffer(3); break;
    case 'Q': Arm(ACT_UPPER_CASE, KEYSEQ_CUT); break;
    case 'R': Arm(ACT_PREFIX_LINES, KEYSEQ_CUT); break;
    case 'S': Arm(ACT_CAPITALIZE, KEYSEQ_CUT); break;
    case 'T': Arm(ACT_SUFFIX_LINES, KEYSEQ_CUT); break;
    case 'V': PasteHistoryEntry(0); break;
    case 'W': Arm(ACT_COLLAPSE_BLANKS, KEYSEQ_CUT); break;
    case 'X': Arm(ACT_CAPTURE, KEYSEQ_CUT); break;
    case 'Z': Arm(ACT_LOWER_CASE, KEYSEQ_CUT); break;
    default:
      if (vk >= '1' && vk <= '9') {
        PasteHistoryEntry(static_cast<int>(vk) - '1');
      } else if (vk >= VK_NUMPAD1_KEY && vk <= VK_NUMPAD9_KEY) {
        const int n = static_cast<int>(vk - VK_NUMPAD1_KEY);
        if (clipState.shiftDown || clipState.controlDown)
          BeginStoreBuffer(n);
        else
          PasteNumberedBuffer(n);
      } else if (vk >= VK_F3_KEY && vk <= VK_F8_KEY) {
        clipState.actionArg = static_cast<int>(vk - VK_F3_KEY);
        Arm(ACT_NOTIFY_CUT, KEYSEQ_CUT);
      }
      break;
  }
}

}  // namespace

RowVerdict RunCommandRow(unsigned vk, bool keyDown) {
  if (vk == VK_RUN_PENDING) {
    RunPendingAction();
    return ROW_SWALLOW;
  }
  if (!clipState.capsDown) {
    // Plain Control + C / Control + X: the application copies or cuts as
    // usual, and what it puts on the clipboard is captured.
    if ((vk == 'C' || vk == 'X') && keyDown && clipState.controlDown) ArmAction(ACT_CAPTURE);
    return ROW_PASS;
  }
  if (!keyDown) {
    // The key-ups of Enter and V reach the application; all others are swallowed.
    return (vk == VK_ENTER_KEY || vk == 'V') ? ROW_PASS : ROW_SWALLOW;
  }
  RunCapsRow(vk);
  return ROW_SWALLOW;
}
