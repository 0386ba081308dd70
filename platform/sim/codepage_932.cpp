// The part of code page 932 (Japanese Shift-JIS) that the simulated desktop
// converts: ASCII, the half-width katakana, and of the double-byte
// characters the ideographic space, the full-width digits and Latin
// letters, hiragana and the Greek letters, as the system maps them. Every
// other lead and trail pair is no character here.
#include "platform/sim/codepage.h"

namespace {

// A row of the double-byte characters: trail bytes [firstTrail, firstTrail +
// count) under `lead` are the characters from `first` on, skipping `gap`
// (a character the row leaves out) when there is one.
struct Row {
  unsigned char lead;
  unsigned char firstTrail;
  unsigned char count;
  char16_t first;
  char16_t gap;
};

constexpr Row ROWS[] = {
    {0x81, 0x40, 1, 0x3000, 0},        // ideographic space
    {0x82, 0x4F, 10, 0xFF10, 0},       // full-width digits
    {0x82, 0x60, 26, 0xFF21, 0},       // full-width A-Z
    {0x82, 0x81, 26, 0xFF41, 0},       // full-width a-z
    {0x82, 0x9F, 83, 0x3041, 0},       // hiragana
    {0x83, 0x9F, 24, 0x0391, 0x03A2},  // Greek capitals (no U+03A2)
    {0x83, 0xBF, 24, 0x03B1, 0x03C2},  // Greek small letters (no final sigma)
};

// The character of the row's i-th trail byte.
char16_t RowCharacter(const Row& r, unsigned i) {
  const char16_t c = static_cast<char16_t>(r.first + i);
  return r.gap != 0 && c >= r.gap ? static_cast<char16_t>(c + 1) : c;
}

}  // namespace

namespace sim {

bool Cp932LeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

char16_t Cp932Character(unsigned char lead, unsigned char trail) {
  for (const Row& r : ROWS) {
    if (r.lead == lead && trail >= r.firstTrail && trail < r.firstTrail + r.count) {
      return RowCharacter(r, trail - r.firstTrail);
    }
  }
  return 0;
}

char16_t Cp932SingleCharacter(unsigned char byte) {
  if (byte < 0x80) return byte;
  if (byte >= 0xA1 && byte <= 0xDF) return static_cast<char16_t>(0xFF61 + (byte - 0xA1));
  return 0;
}

size_t Cp932Bytes(char16_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c >= 0xFF61 && c <= 0xFF9F) {
    out[0] = static_cast<char>(0xA1 + (c - 0xFF61));
    return 1;
  }
  for (const Row& r : ROWS) {
    for (unsigned i = 0; i < r.count; ++i) {
      if (RowCharacter(r, i) != c) continue;
      out[0] = static_cast<char>(r.lead);
      out[1] = static_cast<char>(r.firstTrail + i);
      return 2;
    }
  }
  return 0;
}

}  // namespace sim
