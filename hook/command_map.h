// The rows of the hot-key command map: what a key does while Caps Lock is
// held, and the few keys watched without it.
#pragma once

enum RowVerdict { ROW_PASS, ROW_SWALLOW };

// Virtual-key codes of the rows that are not letters or digits (letters and
// digits are their upper-case ASCII codes).
constexpr unsigned VK_TAB_KEY = 9;
constexpr unsigned VK_ENTER_KEY = 13;
constexpr unsigned VK_NUMPAD1_KEY = 97;
constexpr unsigned VK_NUMPAD9_KEY = 105;
constexpr unsigned VK_F3_KEY = 114;
constexpr unsigned VK_F8_KEY = 119;

// The code Windows leaves unassigned that runs the pending action, Caps Lock
// or not: a way for anyone to trigger it with an injected key.
constexpr unsigned VK_RUN_PENDING = 151;

// Whether `vk` has a row. Constant, so the hook's key table is built at
// compile time. C, V and X have rows too; the hook reaches them only when
// the skip rule has not passed the event on.
constexpr bool HasCommandRow(unsigned vk) {
  if ((vk >= '1' && vk <= '9') || (vk >= VK_NUMPAD1_KEY && vk <= VK_NUMPAD9_KEY) || (vk >= VK_F3_KEY && vk <= VK_F8_KEY))
    return true;
  switch (vk) {
    case VK_TAB_KEY: case VK_ENTER_KEY: case VK_RUN_PENDING:
    case 'A': case 'C': case 'E': case 'F': case 'H': case 'I': case 'J': case 'K': case 'L':
    case 'O': case 'Q': case 'R': case 'S': case 'T': case 'U': case 'V': case 'W': case 'X':
    case 'Y': case 'Z':
      return true;
    default:
      return false;
  }
}

// Does the work of the row of `vk` and tells whether the event is swallowed.
RowVerdict RunCommandRow(unsigned vk, bool keyDown);
