// Window messages the library posts to the host window.
#pragma once
#include <cstdint>

constexpr unsigned UWM_HOTKEY_F2 = 1124;
constexpr unsigned UWM_HOTKEY_F11 = 1125;
constexpr unsigned UWM_BUFFER_CHANGED = 1126;
constexpr unsigned UWM_HISTORY_CHANGED = 1127;
constexpr unsigned UWM_SELECTION_COPIED = 1129;
constexpr unsigned UWM_HOTKEY_SPACE = 1130;
constexpr unsigned UWM_HOTKEY_F1 = 1131;
constexpr unsigned UWM_SELECTION_CUT = 1132;

// Posts `message` to the host window with lParam 0; a failed post is ignored.
void NotifyHost(unsigned message, uintptr_t wParam = 0);
