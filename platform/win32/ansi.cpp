// The ANSI code page's character tables, asked of user32 once per process.
#include "platform/ansi.h"

#include <windows.h>

namespace plat {

namespace {

// One call per byte and function, exactly as a single letter would be
// changed: a two-byte string holding the byte and a NUL. (CharUpperA takes a
// pointer whose high word is zero as a single character, so the string form
// is the one that matches what the whole-string calls do.)
AnsiTable BuildTable() {
  AnsiTable t = {};
  for (int c = 0; c < 256; ++c) {
    const CHAR ch = static_cast<CHAR>(c);
    uint8_t kind = 0;
    if (IsDBCSLeadByte(static_cast<BYTE>(c))) {
      kind = ANSI_LEAD;
      t.upper[c] = t.lower[c] = static_cast<uint8_t>(c);
    } else {
      if (c != 0 && IsCharAlphaA(ch)) kind |= ANSI_ALPHA;
      if (c != 0 && IsCharLowerA(ch)) kind |= ANSI_LOWER;
      CHAR up[2] = {ch, 0};
      CHAR low[2] = {ch, 0};
      if (c != 0) {
        CharUpperA(up);
        CharLowerA(low);
      }
      t.upper[c] = static_cast<uint8_t>(up[0]);
      t.lower[c] = static_cast<uint8_t>(low[0]);
    }
    t.kind[c] = kind;
  }
  CompleteAnsiTable(t);
  return t;
}

}  // namespace

const AnsiTable& AnsiCharTable() {
  static const AnsiTable table = BuildTable();
  return table;
}

unsigned AnsiCodePage() { return GetACP(); }

void AnsiUpperInPlace(char* text) {
  if (text != nullptr) CharUpperA(text);
}

void AnsiLowerInPlace(char* text) {
  if (text != nullptr) CharLowerA(text);
}

}  // namespace plat
