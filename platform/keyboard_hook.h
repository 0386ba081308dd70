// The desktop-wide low-level keyboard hook.
#pragma once
#include <cstdint>

#include "platform/handles.h"

namespace plat {

// Message values a low-level keyboard hook receives as its second argument.
constexpr uintptr_t MSG_KEYDOWN = 256;
constexpr uintptr_t MSG_KEYUP = 257;
constexpr uintptr_t MSG_SYSKEYDOWN = 260;
constexpr uintptr_t MSG_SYSKEYUP = 261;

// The library's hook procedure: code, message, and the event (an opaque
// pointer-sized value that EventVirtualKey reads and CallNextHook passes on).
using KeyboardHookFn = intptr_t (*)(int code, uintptr_t message, intptr_t event);

// Installs `proc` for all threads of the desktop on behalf of `module`;
// null when the system refuses.
HookHandle InstallKeyboardHook(ModuleHandle module, KeyboardHookFn proc);
void RemoveKeyboardHook(HookHandle hook);
intptr_t CallNextHook(HookHandle hook, int code, uintptr_t message, intptr_t event);
unsigned EventVirtualKey(intptr_t event);
// The value the injecting program gave the event (dwExtraInfo); 0 for the
// keyboard's own events.
uintptr_t EventExtraInfo(intptr_t event);
// Whether a program injected the event (LLKHF_INJECTED); false for the
// keyboard's own events, Wine's included.
bool EventInjected(intptr_t event);
// The event's time stamp, in the tick count's milliseconds.
uint32_t EventTime(intptr_t event);

}  // namespace plat
