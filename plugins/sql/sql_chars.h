// Byte classes of the SQL formatter's scanner and the ASCII-only case
// mapping shared by the formatter and the keyword set. Bytes 128-255 are
// letters of the ANSI code page here: they belong to words but never change
// case, because only ASCII letters do.
#ifndef CORVELLA_SQL_CHARS_H
#define CORVELLA_SQL_CHARS_H

#include <array>

enum : unsigned char {
  SQL_SPACE = 1,       // skipped between tokens
  SQL_BLANK = 2,       // allowed around a slash line's '/' on its own line
  SQL_WORD = 4,        // continues a word
  SQL_WORD_START = 8,  // begins a word
  SQL_DIGIT = 16,
  SQL_LETTER = 32,  // ASCII letter or byte 128-255
};

struct SqlCharTables {
  std::array<unsigned char, 256> cls{};
  std::array<unsigned char, 256> lower{};
  std::array<unsigned char, 256> upper{};
};

constexpr SqlCharTables MakeSqlCharTables() {
  SqlCharTables t{};
  for (int c = 0; c < 256; ++c) {
    unsigned char k = 0;
    bool ascii_upper = c >= 'A' && c <= 'Z';
    bool ascii_lower = c >= 'a' && c <= 'z';
    bool digit = c >= '0' && c <= '9';
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f') k |= SQL_SPACE | SQL_BLANK;
    if (c == '\n' || c == '\r') k |= SQL_SPACE;
    if (ascii_upper || ascii_lower || c >= 128) k |= SQL_LETTER | SQL_WORD | SQL_WORD_START;
    if (digit) k |= SQL_DIGIT | SQL_WORD | SQL_WORD_START;
    if (c == '_') k |= SQL_WORD | SQL_WORD_START;
    if (c == '$' || c == '#') k |= SQL_WORD;
    t.cls[c] = k;
    t.lower[c] = static_cast<unsigned char>(ascii_upper ? c + 32 : c);
    t.upper[c] = static_cast<unsigned char>(ascii_lower ? c - 32 : c);
  }
  return t;
}

inline constexpr SqlCharTables SQL_CHARS = MakeSqlCharTables();

constexpr bool SqlIs(unsigned char c, unsigned char classes) { return (SQL_CHARS.cls[c] & classes) != 0; }

constexpr unsigned char SqlFoldLower(unsigned char c) { return SQL_CHARS.lower[c]; }

constexpr unsigned char SqlFoldUpper(unsigned char c) { return SQL_CHARS.upper[c]; }

// SQL*Plus reads its command words in ASCII letters only.
constexpr bool SqlIsAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Case-insensitive equality of the bytes at p with a lower-case literal of
// the same length.
template <class C>
constexpr bool SqlWordIs(const C* p, const char* lower) {
  for (; *lower; ++p, ++lower)
    if (SqlFoldLower(static_cast<unsigned char>(*p)) != static_cast<unsigned char>(*lower)) return false;
  return true;
}

#endif
