// Code page 1252 as the system defines it. Kept apart from the seam binding
// in codepage.cpp so that a test on the real platform can hold the two
// conversions side by side.
#include "platform/sim/codepage.h"

namespace {

// 0x80-0x9F, where the code page leaves ISO 8859-1; everywhere else a byte
// is the character of the same number.
constexpr char16_t HIGH_CONTROLS[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

}  // namespace

namespace sim {

char16_t Cp1252Character(unsigned char byte) { return byte >= 0x80 && byte < 0xA0 ? HIGH_CONTROLS[byte - 0x80] : byte; }

char Cp1252Byte(char16_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (HIGH_CONTROLS[i] == c) return static_cast<char>(0x80 + i);
  return '?';
}

size_t Cp1252ToUtf8(const char* text, size_t length, char* out) {
  // Every character of the code page lies below U+0800: at most three bytes.
  char* p = out;
  for (size_t i = 0; i < length; ++i) {
    const char16_t c = Cp1252Character(static_cast<unsigned char>(text[i]));
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *p++ = static_cast<char>(0xC0 | (c >> 6));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *p++ = static_cast<char>(0xE0 | (c >> 12));
      *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return static_cast<size_t>(p - out);
}

}  // namespace sim
