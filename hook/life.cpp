// The library's life: a process's attach, the host's ClipInit and ClipTerm
// with the keyboard hook's installation and removal, the settings the host
// gives, and the test reset.
#include "hook/life.h"

#include <cstdlib>

#include "hook/command_map.h"
#include "hook/exports.h"
#include "hook/heap.h"
#include "hook/keyboard.h"
#include "hook/keyseq.h"
#include "hook/restore.h"
#include "hook/state.h"
#include "platform/desktop.h"
#include "platform/keyboard_hook.h"

namespace {

void EmptySlots(char16_t** slots) {
  for (int i = 0; i < STORE_SLOTS; ++i) {
    free(slots[i]);
    slots[i] = nullptr;
  }
}

}  // namespace

void OnProcessAttach(plat::ModuleHandle module) { moduleHandle = module; }

int ClipInit(HWND__* window) {
  // A hook whose installer exited without detaching went with it, and so
  // did that attach: the next attach installs a hook of its own.
  if (clipState.hookHandle != nullptr && !plat::ProcessAlive(clipState.hookProcess)) {
    clipState.hookHandle = nullptr;
    if (__atomic_load_n(&clipState.attachCount, __ATOMIC_SEQ_CST) > 0)
      __atomic_sub_fetch(&clipState.attachCount, 1, __ATOMIC_SEQ_CST);
  }
  // At most two attaches: a host and, for instance, a second copy of it.
  int32_t count = __atomic_load_n(&clipState.attachCount, __ATOMIC_SEQ_CST);
  do {
    if (count > 1) return 0;
  } while (!__atomic_compare_exchange_n(&clipState.attachCount, &count, count + 1, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST));
  clipState.hostWindow = window;
  clipboardRestore = false;
  EmptySlots(NumberedBuffers);
  EmptySlots(HistoryRing);
  historyHead = 0;
  if (clipState.hookHandle == nullptr) {
    clipState.hookHandle = plat::InstallKeyboardHook(moduleHandle, KeyboardHookProc);
    clipState.hookProcess = plat::CurrentProcessId();
    if (clipState.hookHandle != nullptr) StartFollowingDesktop();
  }
  return clipState.hookHandle != nullptr ? 1 : 0;
}

void ClipTerm() {
  if (__atomic_sub_fetch(&clipState.attachCount, 1, __ATOMIC_SEQ_CST) > 0) return;
  // Before the library's window goes: what the user had goes back now.
  GiveClipboardBack();
  free(outstandingCopy);
  outstandingCopy = nullptr;
  clipState.hostWindow = nullptr;
  EmptySlots(HistoryRing);
  EmptySlots(NumberedBuffers);
  if (clipState.hookHandle != nullptr) {
    plat::RemoveKeyboardHook(clipState.hookHandle);
    clipState.hookHandle = nullptr;
    StopFollowingDesktop();
  }
  plat::EndRunSoon();
}

bool GetClipState() { return clipState.capsDown; }

void SetTabSize(long size) { clipState.tabSize = size != 0 ? static_cast<int32_t>(size) : 1; }

void SetClipboardRestore(bool on) { clipboardRestore = on; }

void ResetLibraryForTest() {
  ResetCommandQueueForTest();
  ResetRestoreForTest();
  EmptySlots(HistoryRing);
  EmptySlots(NumberedBuffers);
  free(outstandingCopy);
  outstandingCopy = nullptr;
  clipState = StateBlock{nullptr, nullptr, 0, false, false, false, 0, 0, -1, 0, 0, nullptr, 0, 0, 0, 0, 0, {}, 0};
  ForgetLiftedModifiers();
  historyHead = 0;
  clipboardRestore = false;
  FailAllocationAfter(-1);
}
