// The UTF-16 letter and case tables, asked of user32 once per process.
#include "platform/wide_case.h"

#include <windows.h>

namespace plat {

namespace {

// Every code unit on its own: the case functions take no context, so a
// whole-text call gives, unit by unit, what these give. One call of each
// case function over all units at once.
void Fill(WideTable& t) {
  static WCHAR units[WIDE_UNITS];
  for (uint32_t c = 0; c < WIDE_UNITS; ++c) {
    const WCHAR ch = static_cast<WCHAR>(c);
    uint8_t kind = 0;
    if (c != 0 && IsCharAlphaW(ch)) kind |= WIDE_ALPHA;
    if (c != 0 && IsCharLowerW(ch)) kind |= WIDE_LOWER;
    t.kind[c] = kind;
    units[c] = ch;
  }
  CharUpperBuffW(units, WIDE_UNITS);
  for (uint32_t c = 0; c < WIDE_UNITS; ++c) {
    t.upper[c] = static_cast<char16_t>(units[c]);
    units[c] = static_cast<WCHAR>(c);
  }
  CharLowerBuffW(units, WIDE_UNITS);
  for (uint32_t c = 0; c < WIDE_UNITS; ++c) t.lower[c] = static_cast<char16_t>(units[c]);
  CompleteWideTable(t);
}

}  // namespace

// In static storage: 320 KiB is too much for the stack of a hook thread.
const WideTable& WideCharTable() {
  static WideTable table;
  static const bool filled = (Fill(table), true);
  (void)filled;
  return table;
}

}  // namespace plat
