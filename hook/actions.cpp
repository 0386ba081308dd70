// Deferred clipboard actions.
#include "hook/actions.h"

#include <cstdlib>

#include "hook/clipboard.h"
#include "hook/host_post.h"
#include "hook/keyseq.h"
#include "hook/restore.h"
#include "hook/rich_forms.h"
#include "hook/state.h"
#include "hook/stores.h"
#include "hook/text.h"
#include "hook/timing.h"
#include "hook/transforms.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/input.h"

namespace {

bool IsCaseAction(int action) { return action >= ACT_UPPER_CASE && action <= ACT_CAPITALIZE; }

CaseChange CaseChangeOf(int action) {
  switch (action) {
    case ACT_LOWER_CASE: return CaseChange::LOWER;
    case ACT_INVERT_CASE: return CaseChange::INVERT;
    case ACT_CAPITALIZE: return CaseChange::CAPITALIZE;
    default: return CaseChange::UPPER;
  }
}

bool IsTextAction(int action) {
  return (action >= ACT_UPPER_CASE && action <= ACT_COLLAPSE_BLANKS) || action == ACT_PREFIX_LINES ||
         action == ACT_SUFFIX_LINES;
}

// The newest history entry as an affix in the text's own form: the entry
// itself for UTF-16, its ANSI form (a copy the caller frees) for 8-bit text.
const char16_t* Affix(const char16_t*, char16_t** owned) {
  *owned = nullptr;
  return HistoryRing[historyHead];
}
const char* Affix(const char*, char** owned) {
  *owned = TextToAnsi(HistoryRing[historyHead]);
  return *owned;
}

// The transform of `action` on a text of either width, with the ownership
// rules of the transforms: the result replaces the text.
template <typename Char>
Char* Transform(int action, Char* text) {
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
      Char* owned;
      const Char* affix = Affix(text, &owned);
      if (affix != nullptr) text = AffixLines(text, affix, action == ACT_SUFFIX_LINES);
      free(owned);
      break;
    }
  }
  return text;
}

// Transforms the selection that the application has just cut to the
// clipboard and pastes the result in its place. The text is changed in the
// form the clipboard offers it, UTF-16 wherever it can be; a case command
// changes the cut's rich forms beside it (hook/rich_forms.h), the other
// commands paste the text alone. Whatever fails, the paste goes out: the
// clipboard then still holds the cut selection, which goes back where it
// was.
void RunTextAction(int action) {
  char16_t* wide;
  char* ansi;
  FormatBlock rich[RICH_FORM_COUNT];
  const size_t richCount = IsCaseAction(action) ? RICH_FORM_COUNT : 0;
  if (richCount) PrepareRichForms(rich);
  if (!GetClipboardTextEitherForm(&wide, &ansi, rich, richCount)) return;
  NoteCommandChange();
  if (wide) {
    wide = Transform(action, wide);
    if (richCount) ChangeRichForms(rich, CaseChangeOf(action), wide);
    PutCommandText(wide, rich, richCount);
    free(wide);
  } else if (ansi) {
    ansi = Transform(action, ansi);
    if (richCount) ChangeRichForms(rich, CaseChangeOf(action), nullptr);
    PutCommandAnsiText(ansi, rich, richCount);
    free(ansi);
  }
  FreeFormatBlocks(rich, richCount);
  SendKeySequence(KEYSEQ_PASTE);
}

}  // namespace

void ArmAction(int action, plat::WindowHandle foreground) {
  clipState.armedSequence = plat::ClipboardSequenceNumber();
  clipState.armedTick = plat::TickCount();
  clipState.armedWindow = foreground;
  clipState.armedProcess = plat::CurrentProcessId();
  __atomic_store_n(&clipState.pendingAction, action, __ATOMIC_SEQ_CST);
}

void DropPendingAction() {
  int action = __atomic_load_n(&clipState.pendingAction, __ATOMIC_SEQ_CST);
  if (action != 0 &&
      __atomic_compare_exchange_n(&clipState.pendingAction, &action, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
    clipState.actionArg = 0;
}

bool ActionPastes(int action) { return IsTextAction(action); }

void ClipBoardUpdated() {
  if (__atomic_load_n(&clipState.pendingAction, __ATOMIC_SEQ_CST) == 0) return;
  // Another attached process's action is that process's to run.
  if (clipState.armedProcess != plat::CurrentProcessId()) return;
  // A report of a change that happened before the action was armed — the
  // second report of the library's own previous write often comes that
  // late — leaves it waiting for the change its key sequence causes.
  if (plat::ClipboardSequenceNumber() == clipState.armedSequence) return;
  // Nor is the library's own latest change (an earlier command's copy given
  // back, its text handed to its paste) the application's cut.
  if (ClipboardChangeIsLibrarys()) return;
  // Too late, or the user has gone to another window: the change is not
  // the selection the hot key asked for. Dropped; the clipboard stays as
  // the other application made it.
  const bool current = plat::TickCount() - clipState.armedTick <= PENDING_ACTION_LIFETIME_MS &&
                       plat::ForegroundWindow() == clipState.armedWindow;
  if (!current) {
    int action = __atomic_load_n(&clipState.pendingAction, __ATOMIC_SEQ_CST);
    if (__atomic_compare_exchange_n(&clipState.pendingAction, &action, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
      clipState.actionArg = 0;
    // No paste comes: the keys its cut lifted go down again.
    RestoreLiftedModifiers();
    return;
  }
  RunPendingAction();
}

void RunPendingAction() {
  int action = __atomic_load_n(&clipState.pendingAction, __ATOMIC_SEQ_CST);
  const int arg = clipState.actionArg;
  const bool known = IsTextAction(action) || action == ACT_CAPTURE || action == ACT_STORE_BUFFER ||
                     action == ACT_NOTIFY_COPIED || action == ACT_NOTIFY_CUT;
  // Taken first, and by one caller only: a text action changes the
  // clipboard again, and the report of that change must find nothing
  // pending.
  if (known &&
      !__atomic_compare_exchange_n(&clipState.pendingAction, &action, 0, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
    return;

  // Content that its owner marks private (a password manager's copy) is
  // never transformed, stored or put back: it stays on the clipboard as it
  // is, marks included.
  if ((IsTextAction(action) || action == ACT_STORE_BUFFER) && ClipboardHoldsPrivateContent()) {
    clipState.actionArg = 0;
    RestoreLiftedModifiers();
    return;
  }

  if (IsTextAction(action)) {
    RunTextAction(action);
  } else if (action == ACT_CAPTURE) {
    CaptureClipboardToHistory();
  } else if (action == ACT_STORE_BUFFER) {
    NoteCommandChange();
    StoreClipboardInBuffer(arg);
    // Nothing pastes after a store: what the user had goes back at once.
    GiveClipboardBack();
  } else if (action == ACT_NOTIFY_COPIED) {
    NoteCommandChange();
    NotifyHost(UWM_SELECTION_COPIED);
  } else if (action == ACT_NOTIFY_CUT) {
    NoteCommandChange();
    NotifyHost(UWM_SELECTION_CUT, static_cast<uintptr_t>(arg));
  }
  clipState.actionArg = 0;
  // After the paste, or where none went out: the application's keys as the
  // user's hands are.
  RestoreLiftedModifiers();
}
