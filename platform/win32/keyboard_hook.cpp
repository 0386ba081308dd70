// The real low-level keyboard hook (user32).
#include <windows.h>

#include "platform/keyboard_hook.h"

namespace {

// The hook runs only in the process that installed it, so a per-process
// pointer to the library's procedure is all the trampoline needs.
plat::KeyboardHookFn installedProc = nullptr;

LRESULT CALLBACK LowLevelKeyboardProc(int code, WPARAM message, LPARAM event) {
  return installedProc(code, message, event);
}

}  // namespace

namespace plat {

HookHandle InstallKeyboardHook(ModuleHandle module, KeyboardHookFn proc) {
  installedProc = proc;
  return SetWindowsHookExA(WH_KEYBOARD_LL, LowLevelKeyboardProc, module, 0);
}

void RemoveKeyboardHook(HookHandle hook) { UnhookWindowsHookEx(hook); }

intptr_t CallNextHook(HookHandle hook, int code, uintptr_t message, intptr_t event) {
  return CallNextHookEx(hook, code, message, event);
}

unsigned EventVirtualKey(intptr_t event) {
  return reinterpret_cast<const KBDLLHOOKSTRUCT*>(event)->vkCode;
}

uintptr_t EventExtraInfo(intptr_t event) {
  return reinterpret_cast<const KBDLLHOOKSTRUCT*>(event)->dwExtraInfo;
}

bool EventInjected(intptr_t event) {
  return (reinterpret_cast<const KBDLLHOOKSTRUCT*>(event)->flags & LLKHF_INJECTED) != 0;
}

uint32_t EventTime(intptr_t event) { return reinterpret_cast<const KBDLLHOOKSTRUCT*>(event)->time; }

}  // namespace plat
