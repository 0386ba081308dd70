// The rows of the hot-key command map: what a key does while Caps Lock is
// held, and the few keys watched without it.
#pragma once

#include "hook/contract.h"

enum RowVerdict { ROW_PASS, ROW_SWALLOW };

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
