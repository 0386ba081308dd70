// The keyboard hook procedure and its virtual-key codes.
#pragma once
#include <cstdint>

constexpr unsigned VK_SHIFT_KEY = 16;
constexpr unsigned VK_CONTROL_KEY = 17;
constexpr unsigned VK_CAPS_LOCK = 20;
constexpr unsigned VK_LSHIFT_KEY = 160;
constexpr unsigned VK_RSHIFT_KEY = 161;
constexpr unsigned VK_LCONTROL_KEY = 162;
constexpr unsigned VK_RCONTROL_KEY = 163;
constexpr unsigned VK_SPACE_KEY = 32;
constexpr unsigned VK_F1_KEY = 112;
constexpr unsigned VK_F2_KEY = 113;
constexpr unsigned VK_F11_KEY = 122;
constexpr unsigned VK_C_KEY = 67;
constexpr unsigned VK_V_KEY = 86;
constexpr unsigned VK_X_KEY = 88;

// Installed for the whole desktop by ClipInit. Returns 1 to swallow the
// event, or what the next hook returns to pass it on.
intptr_t KeyboardHookProc(int code, uintptr_t message, intptr_t event);
