// The rows of the hot-key command map: what a key does while Caps Lock is
// held, and the few keys watched without it.
#pragma once

enum RowVerdict { ROW_PASS, ROW_SWALLOW };

// Whether `vk` has a row; constant, so the hook's key table is built at compile time.
constexpr bool HasCommandRow(unsigned vk);

// Does the work of the row of `vk` and tells whether the event is swallowed.
RowVerdict RunCommandRow(unsigned vk, bool keyDown);

// The keys with rows. C, V and X are reached through the skip rule first.
constexpr bool HasCommandRow(unsigned vk) {
  (void)vk;
  return false;
}
