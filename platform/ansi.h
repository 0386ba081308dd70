// The characters of the ANSI code page in use: which bytes are letters, which
// are lower case, the other case of each, and which bytes lead a double-byte
// character. Decided by the system's IsCharAlphaA, IsCharLowerA, CharUpperA
// and CharLowerA, asked once per process for every byte and kept in tables.
#pragma once
#include <cstdint>

namespace plat {

// Bits of AnsiTable::kind.
constexpr uint8_t ANSI_ALPHA = 1;
constexpr uint8_t ANSI_LOWER = 2;
// Starts a double-byte character in code pages 932, 936, 949 and 950: the
// byte after it is its trail byte, whatever value that has.
constexpr uint8_t ANSI_LEAD = 4;

struct AnsiTable {
  uint8_t kind[256];
  // What CharUpperA / CharLowerA make of a two-byte string holding the byte.
  // A lead byte maps to itself: alone it is no character.
  uint8_t upper[256];
  uint8_t lower[256];
  // A letter's other case (upper for a lower-case letter, lower otherwise);
  // every other byte maps to itself.
  uint8_t inverted[256];
  // The bytes below 128 are exactly the ASCII letters with their ASCII case
  // pairs, so that code may change the case of such bytes arithmetically.
  bool asciiCaseOnly;
  // Some byte is a lead byte: the code page is a double-byte one.
  bool doubleByte;
};

// The tables of the code page in use, built on first use.
const AnsiTable& AnsiCharTable();

unsigned AnsiCodePage();

// Case of a whole NUL-terminated string in place, as CharUpperA and
// CharLowerA do it: in a double-byte code page they change double-byte
// letters too, which the single-byte tables cannot.
void AnsiUpperInPlace(char* text);
void AnsiLowerInPlace(char* text);

inline bool AnsiIsAlpha(char c) { return (AnsiCharTable().kind[static_cast<uint8_t>(c)] & ANSI_ALPHA) != 0; }
inline bool AnsiIsLower(char c) { return (AnsiCharTable().kind[static_cast<uint8_t>(c)] & ANSI_LOWER) != 0; }
inline bool AnsiIsLeadByte(char c) { return (AnsiCharTable().kind[static_cast<uint8_t>(c)] & ANSI_LEAD) != 0; }
inline char AnsiToUpper(char c) { return static_cast<char>(AnsiCharTable().upper[static_cast<uint8_t>(c)]); }
inline char AnsiToLower(char c) { return static_cast<char>(AnsiCharTable().lower[static_cast<uint8_t>(c)]); }

// Fills `inverted`, `asciiCaseOnly` and `doubleByte` from `kind`, `upper` and `lower`;
// both platform layers finish their tables with it.
inline void CompleteAnsiTable(AnsiTable& t) {
  t.asciiCaseOnly = true;
  t.doubleByte = false;
  for (int c = 0; c < 256; ++c) {
    const uint8_t k = t.kind[c];
    if ((k & ANSI_LEAD) != 0) t.doubleByte = true;
    const bool alpha = (k & ANSI_ALPHA) != 0 && (k & ANSI_LEAD) == 0;
    t.inverted[c] = !alpha ? static_cast<uint8_t>(c) : (k & ANSI_LOWER) != 0 ? t.upper[c] : t.lower[c];
    if (c >= 128) continue;
    const bool asciiUpper = c >= 'A' && c <= 'Z';
    const bool asciiLower = c >= 'a' && c <= 'z';
    const uint8_t expectKind = asciiUpper ? ANSI_ALPHA : asciiLower ? ANSI_ALPHA | ANSI_LOWER : 0;
    const int expectUpper = asciiLower ? c - 32 : c;
    const int expectLower = asciiUpper ? c + 32 : c;
    if (k != expectKind || t.upper[c] != expectUpper || t.lower[c] != expectLower) t.asciiCaseOnly = false;
  }
}

}  // namespace plat
