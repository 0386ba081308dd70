// Deferred clipboard actions.
#include "hook/actions.h"

#include <cstdlib>

#include "hook/clipboard.h"
#include "hook/keyseq.h"
#include "hook/messages.h"
#include "hook/state.h"
#include "hook/stores.h"
#include "hook/transforms.h"
#include "platform/ansi.h"

namespace {

bool IsTextAction(int action) {
  return (action >= ACT_UPPER_CASE && action <= ACT_COLLAPSE_BLANKS) || action == ACT_PREFIX_LINES ||
         action == ACT_SUFFIX_LINES;
}

// Transforms the selection that the application has just cut to the
// clipboard and pastes the result in its place.
void RunTextAction(int action) {
  char* text = GetClipboardTextCopy();
  if (text == nullptr) return;
  switch (action) {
    case ACT_UPPER_CASE: UpperCase(text); break;
    case ACT_LOWER_CASE: LowerCase(text); break;
    case ACT_INVERT_CASE: InvertCase(text); break;
    case ACT_CAPITALIZE: Capitalize(text); break;
    // tabSize as it is now, not as it was when the hot key was pressed.
    case ACT_INDENT: text = IndentLines(text, clipState.tabSize); break;
    case ACT_OUTDENT: text = OutdentLines(text); break;
    case ACT_COLLAPSE_BLANKS: text = CollapseBlanks(text, clipState.tabSize); break;
    case ACT_PREFIX_LINES:
    case ACT_SUFFIX_LINES: {
      // With no newest history entry there is nothing to add; the selection
      // has been cut already, so it goes back as it was.
      const char* newest = HistoryRing[clipState.historyHead];
      if (newest != nullptr) text = AffixLines(text, newest, action == ACT_SUFFIX_LINES);
      break;
    }
  }
  SetClipboardText(text);
  SendKeySequence(KEYSEQ_PASTE);
  free(text);
}

}  // namespace

void ClipBoardUpdated() {
  if (clipState.pendingAction != 0) RunPendingAction();
}

void RunPendingAction() {
  const int action = clipState.pendingAction;
  const int arg = clipState.actionArg;
  const bool known = IsTextAction(action) || action == ACT_CAPTURE || action == ACT_STORE_BUFFER ||
                     action == ACT_NOTIFY_COPIED || action == ACT_NOTIFY_CUT;
  // Cleared first: a text action changes the clipboard again, and the host's
  // report of that change must find nothing pending.
  if (known) clipState.pendingAction = 0;

  if (IsTextAction(action)) {
    RunTextAction(action);
  } else if (action == ACT_CAPTURE) {
    CaptureClipboardToHistory();
  } else if (action == ACT_STORE_BUFFER) {
    StoreClipboardInBuffer(arg);
  } else if (action == ACT_NOTIFY_COPIED) {
    NotifyHost(UWM_SELECTION_COPIED);
  } else if (action == ACT_NOTIFY_CUT) {
    NotifyHost(UWM_SELECTION_CUT, static_cast<uintptr_t>(arg));
  }
  clipState.actionArg = 0;
}
