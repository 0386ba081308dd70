// The rows of the hot-key command map: what a key does while Caps Lock is
// held, and the few keys watched without it.
#pragma once

enum RowVerdict { ROW_PASS, ROW_SWALLOW };

// The code Windows leaves unassigned that runs the pending action, Caps Lock
// or not: a way for anyone to trigger it with an injected key.
constexpr unsigned VK_RUN_PENDING = 151;

// Whether `vk` has a row (letters by their virtual-key codes, which are
// their upper-case ASCII codes; 97-105 the numeric keypad digits, 114-119 F3-F8). Constant, so the hook's key table is built at
// compile time. C, V and X have rows too; the hook reaches them only when
// the skip rule has not passed the event on.
constexpr bool HasCommandRow(unsigned vk) {
  if ((vk >= '1' && vk <= '9') || (vk >= 97 && vk <= 105) || (vk >= 114 && vk <= 119)) return true;
  switch (vk) {
    case 9: case 13: case VK_RUN_PENDING:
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
