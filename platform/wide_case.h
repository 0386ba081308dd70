// The letters and case of UTF-16 text: which code units are letters, which
// are lower case, and the upper and lower form of each. Decided by the
// system's IsCharAlphaW, IsCharLowerW, CharUpperBuffW and CharLowerBuffW,
// asked once per process for every code unit of the Basic Multilingual Plane
// and kept in tables.
//
// A surrogate code unit, either half of a pair, is no letter and has no other
// case, whatever the system says: a character outside the Basic Multilingual
// Plane is never split or changed by a case transform.
#pragma once
#include <cstdint>

namespace plat {

// Bits of WideTable::kind.
constexpr uint8_t WIDE_ALPHA = 1;
constexpr uint8_t WIDE_LOWER = 2;

constexpr uint32_t WIDE_UNITS = 0x10000;
constexpr char16_t FIRST_SURROGATE = 0xD800;
constexpr char16_t LAST_SURROGATE = 0xDFFF;

inline bool IsSurrogate(char16_t c) { return c >= FIRST_SURROGATE && c <= LAST_SURROGATE; }

struct WideTable {
  uint8_t kind[WIDE_UNITS];
  // What CharUpperBuffW / CharLowerBuffW make of the code unit on its own.
  char16_t upper[WIDE_UNITS];
  char16_t lower[WIDE_UNITS];
  // The code units below 128 are exactly the ASCII letters with their ASCII
  // case pairs, so that code may change their case arithmetically.
  bool asciiCaseOnly;
};

// The tables of the system, built on first use.
const WideTable& WideCharTable();

inline bool WideIsAlpha(char16_t c) { return (WideCharTable().kind[c] & WIDE_ALPHA) != 0; }
inline bool WideIsLower(char16_t c) { return (WideCharTable().kind[c] & WIDE_LOWER) != 0; }
inline char16_t WideToUpper(char16_t c) { return WideCharTable().upper[c]; }
inline char16_t WideToLower(char16_t c) { return WideCharTable().lower[c]; }

// Takes the surrogates out of the letters and the case pairs and fills
// `asciiCaseOnly`; both platform layers finish their tables with it.
inline void CompleteWideTable(WideTable& t) {
  for (uint32_t c = FIRST_SURROGATE; c <= LAST_SURROGATE; ++c) {
    t.kind[c] = 0;
    t.upper[c] = t.lower[c] = static_cast<char16_t>(c);
  }
  t.asciiCaseOnly = true;
  for (uint32_t c = 0; c < 128; ++c) {
    const bool asciiUpper = c >= 'A' && c <= 'Z';
    const bool asciiLower = c >= 'a' && c <= 'z';
    const uint8_t expectKind = asciiUpper ? WIDE_ALPHA : asciiLower ? WIDE_ALPHA | WIDE_LOWER : 0;
    const uint32_t expectUpper = asciiLower ? c - 32 : c;
    const uint32_t expectLower = asciiUpper ? c + 32 : c;
    if (t.kind[c] != expectKind || t.upper[c] != expectUpper || t.lower[c] != expectLower) t.asciiCaseOnly = false;
  }
}

}  // namespace plat
