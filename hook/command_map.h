// The rows of the hot-key command map: what a key does while Caps Lock is
// held, and the few keys watched without it.
#pragma once

#include "hook/contract.h"

enum RowVerdict { ROW_PASS, ROW_SWALLOW };

// Whether `vk` has a row. Constant, so the hook's key table is built at
// compile time. The library's own injected C, V and X never reach a row.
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

// Tells whether the event of `vk` is swallowed, and leaves the row's work to
// be done right after the hook procedure has returned.
RowVerdict RunCommandRow(unsigned vk, bool keyDown);

// Tests: an empty queue.
void ResetCommandQueueForTest();
