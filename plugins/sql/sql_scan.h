// The byte scanning of the formatter's pass: the loops that run over every
// byte of a script (white space, words, "--" comments), a word's head for
// the keyword lookup and the copy of a word in one letter case. Inline:
// they are the inner loops.
//
// This is the one place that chooses how: with SSE2 (which the shipped DLLs
// are built for, as the hot-key library is) sixteen bytes are classified at
// once and a run's end is one bit scan, so that the length of a word or a
// run of blanks costs no branch per byte; otherwise the portable loops
// below, which find the same ends. CORVELLA_PORTABLE_SQL forces them.
#ifndef CORVELLA_SQL_SCAN_H
#define CORVELLA_SQL_SCAN_H

#include <cstdint>
#include <cstring>

#include "plugins/sql/sql_chars.h"

#if defined(__SSE2__) && !defined(CORVELLA_PORTABLE_SQL)
#define CORVELLA_SQL_SSE2 1
#include <emmintrin.h>
#endif

namespace sql_layout {

#if defined(CORVELLA_SQL_SSE2)
inline __m128i Load16(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// All-ones lanes where v is at most `top` after `base` is taken off,
// compared unsigned.
inline __m128i InRange16(__m128i v, char base, char top) {
  const __m128i index = _mm_sub_epi8(v, _mm_set1_epi8(base));
  return _mm_cmpeq_epi8(_mm_min_epu8(index, _mm_set1_epi8(top)), index);
}

// The ASCII letters of 16 bytes, as all-ones lanes.
inline __m128i Letters16(__m128i v) { return InRange16(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 25); }

// One bit for each of the 16 bytes at p that does not continue a word
// (SQL_WORD: letters, bytes 128-255, digits, '_', '$', '#').
inline unsigned NotWord16(const unsigned char* p) {
  const __m128i v = Load16(p);
  __m128i word = _mm_or_si128(_mm_cmplt_epi8(v, _mm_setzero_si128()), Letters16(v));
  word = _mm_or_si128(word, InRange16(v, '0', 9));
  word = _mm_or_si128(word, _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
  word = _mm_or_si128(word, _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
  word = _mm_or_si128(word, _mm_cmpeq_epi8(v, _mm_set1_epi8('#')));
  return ~unsigned(_mm_movemask_epi8(word)) & 0xFFFFu;
}

// One bit for each of the 16 bytes at p that is no white space (SQL_SPACE:
// blank, '\t' to '\r').
inline unsigned NotSpace16(const unsigned char* p) {
  const __m128i v = Load16(p);
  const __m128i space = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), InRange16(v, '\t', '\r' - '\t'));
  return ~unsigned(_mm_movemask_epi8(space)) & 0xFFFFu;
}

// One bit for each '\n' or '\r' of the 16 bytes at p.
inline unsigned LineBreaks16(const unsigned char* p) {
  const __m128i v = Load16(p);
  return unsigned(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
}
#endif

// The first '\n' or '\r' from p on, or end. "--" comments are long runs of
// other bytes: many of them are looked at in one step.
inline const unsigned char* LineBreakAt(const unsigned char* p, const unsigned char* end) {
#if defined(CORVELLA_SQL_SSE2)
  for (; end - p >= 16; p += 16) {
    const unsigned found = LineBreaks16(p);
    if (found) return p + __builtin_ctz(found);
  }
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const std::uint64_t ones = 0x0101010101010101ull;
  const std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  while (end - p >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    // High bit of each byte that equals '\n' or '\r', and of no other.
    const std::uint64_t lf = w ^ (ones * '\n');
    const std::uint64_t cr = w ^ (ones * '\r');
    const std::uint64_t found = (~(((lf & low7) + low7) | lf) | ~(((cr & low7) + low7) | cr)) & ~low7;
    if (found) return p + __builtin_ctzll(found) / 8;
    p += 8;
  }
#endif
  while (p < end && *p != '\n' && *p != '\r') ++p;
  return p;
}

// Skips white space. Most runs are one blank or none; in longer ones
// (indentation) many bytes go at a time.
inline const unsigned char* SkipSpace(const unsigned char* s, const unsigned char* end) {
  if (s == end || !SqlIs(*s, SQL_SPACE)) return s;
  ++s;
#if defined(CORVELLA_SQL_SSE2)
  for (; end - s >= 16; s += 16) {
    const unsigned found = NotSpace16(s);
    if (found) return s + __builtin_ctz(found);
  }
  while (s < end && SqlIs(*s, SQL_SPACE)) ++s;
#else
  while (s < end && SqlIs(*s, SQL_SPACE)) {
    std::uint64_t w = 0;
    if (end - s >= 8) std::memcpy(&w, s, 8);
    s += w == 0x2020202020202020ull ? 8 : 1;
  }
#endif
  return s;
}

// The end of the word whose first character is at s.
inline const unsigned char* WordEnd(const unsigned char* s, const unsigned char* end) {
#if defined(CORVELLA_SQL_SSE2)
  for (++s; end - s >= 16; s += 16) {
    const unsigned found = NotWord16(s);
    if (found) return s + __builtin_ctz(found);
  }
#else
  // Four bytes to one test of the end of the text.
  for (++s; end - s >= 4; s += 4) {
    if (!SqlIs(s[0], SQL_WORD)) return s;
    if (!SqlIs(s[1], SQL_WORD)) return s + 1;
    if (!SqlIs(s[2], SQL_WORD)) return s + 2;
    if (!SqlIs(s[3], SQL_WORD)) return s + 3;
  }
#endif
  while (s < end && SqlIs(*s, SQL_WORD)) ++s;
  return s;
}

// Copies the n bytes of a word at b to `to`, in a text that ends at end:
// as they stand, or with `fold` their ASCII letters in lower case (in upper
// case with `upper`). When `to` has room for sixteen bytes before toEnd, a
// short word goes in one store of sixteen bytes, those past it to be written
// over by what follows.
inline void CopyWord(char* to, const char* toEnd, const unsigned char* b, int n, const unsigned char* end, bool fold,
                     bool upper) {
#if defined(CORVELLA_SQL_SSE2)
  if (n <= 16 && end - b >= 16 && toEnd - to >= 16) {
    const __m128i v = Load16(b);
    const __m128i bit = fold ? _mm_and_si128(Letters16(v), _mm_set1_epi8(0x20)) : _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), upper ? _mm_andnot_si128(bit, v) : _mm_or_si128(v, bit));
    return;
  }
#else
  (void)toEnd;
  (void)end;
#endif
  if (!fold) {
    std::memcpy(to, b, std::size_t(n));
    return;
  }
  const unsigned char* table = upper ? SQL_CHARS.upper.data() : SQL_CHARS.lower.data();
  for (int i = 0; i < n; ++i) to[i] = char(table[b[i]]);
}

// The head of the word of n bytes at b (KeywordHash) into the sixteen bytes
// at `head`, in a text that ends at end.
inline void WordHead(unsigned char* head, const unsigned char* b, int n, const unsigned char* end) {
#if defined(CORVELLA_SQL_SSE2)
  if (end - b >= 16) {
    const __m128i v = Load16(b);
    const __m128i lower = _mm_or_si128(v, _mm_and_si128(Letters16(v), _mm_set1_epi8(0x20)));
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i inWord = _mm_cmplt_epi8(index, _mm_set1_epi8(char(n < 16 ? n : 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(head), _mm_and_si128(lower, inWord));
    return;
  }
#else
  (void)end;
#endif
  int i = 0;
  for (; i < n && i < 16; ++i) head[i] = SqlFoldLower(b[i]);
  for (; i < 16; ++i) head[i] = 0;
}

// The closing delimiter of an alternative-quoted literal q'[...]'.
inline unsigned char ClosingDelimiter(unsigned char open) {
  switch (open) {
    case '[':
      return ']';
    case '{':
      return '}';
    case '<':
      return '>';
    case '(':
      return ')';
    default:
      return open;
  }
}

}  // namespace sql_layout

#endif
