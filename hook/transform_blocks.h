// How the transforms look at their text: in blocks of as many characters as
// a machine word has bits, each classified at once into bit masks (one bit
// per character: line feeds, tabs, ...), so that the work is done per event
// (a line break, a run of blanks) and the characters between events move in
// wide copies; pairs of characters counted in lanes; the length found 16
// bytes at a time; and the case of plain ASCII in lanes of 16 characters,
// with the character-by-character case rules over any character set that
// the lanes fall back on, and runs of ASCII text between markup.
//
// This is the one place that chooses how: with SSE2, which every processor
// that runs a supported Windows has and which the shipped DLL is built for,
// or the portable loops below, which give the same masks and cases.
// CORVELLA_PORTABLE_TRANSFORMS forces the portable form (its tests build it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/wide_case.h"

#if defined(__SSE2__) && !defined(CORVELLA_PORTABLE_TRANSFORMS)
#define CORVELLA_TRANSFORM_SSE2 1
#include <emmintrin.h>
#endif

namespace transform {

// Whether StoreFilled stores a whole block at once: in vector registers that
// costs less than counting the characters to store; one by one it costs
// more.
#if defined(CORVELLA_TRANSFORM_SSE2)
constexpr bool WHOLE_FILLED_BLOCKS = true;
#else
constexpr bool WHOLE_FILLED_BLOCKS = false;
#endif

constexpr int TAB = '\t';
constexpr int SPACE = ' ';
constexpr int CR = '\r';
constexpr int LF = '\n';

// One bit per character of a block: the machine word, so that a mask is
// shifted and scanned in one register (32 characters on i686, 64 on x86-64).
using Mask = uintptr_t;
constexpr unsigned BLOCK = sizeof(Mask) * 8;

inline unsigned LowestBit(uint32_t mask) { return static_cast<unsigned>(__builtin_ctz(mask)); }
inline unsigned LowestBit(uint64_t mask) { return static_cast<unsigned>(__builtin_ctzll(mask)); }
inline unsigned HighestBit(uint32_t mask) { return 31u - static_cast<unsigned>(__builtin_clz(mask)); }
inline unsigned HighestBit(uint64_t mask) { return 63u - static_cast<unsigned>(__builtin_clzll(mask)); }
// Without the population count instruction, which the baseline processors
// lack: the library function would cost a call per block.
inline unsigned BitCount(uint32_t mask) {
  mask -= (mask >> 1) & 0x55555555u;
  mask = (mask & 0x33333333u) + ((mask >> 2) & 0x33333333u);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0Fu;
  return (mask * 0x01010101u) >> 24;
}
inline unsigned BitCount(uint64_t mask) {
  mask -= (mask >> 1) & 0x5555555555555555u;
  mask = (mask & 0x3333333333333333u) + ((mask >> 2) & 0x3333333333333333u);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((mask * 0x0101010101010101u) >> 56);
}

// The bit of the last character of a block, moved to the first: what a
// block carries into the next.
inline Mask Last(Mask m) { return m >> (BLOCK - 1); }

// Two masks of a block: `a` for the characters A and A2, `b` for B and B2.
struct Masks {
  Mask a, b;
};

#if defined(CORVELLA_TRANSFORM_SSE2)
// 16 characters as 16 bytes. A UTF-16 unit above 255 becomes 255 or 0 (packs
// saturate), neither of them a character that any mask or ASCII case knows.
inline __m128i Load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load16(const char16_t* p) {
  return _mm_packus_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
}
inline void Store16(char* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void Store16(char16_t* p, __m128i v) {
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi8(v, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), _mm_unpackhi_epi8(v, zero));
}

template <int X, int X2>
inline Mask Bits16(__m128i v) {
  __m128i m = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(X)));
  if (X2 != X) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(X2))));
  return static_cast<uint16_t>(_mm_movemask_epi8(m));
}

template <int A, int A2, int B, int B2, typename C>
inline Masks Classify(const C* p) {
  Masks m = {0, 0};
  for (unsigned i = 0; i < BLOCK; i += 16) {
    const __m128i v = Load16(p + i);
    m.a |= Bits16<A, A2>(v) << i;
    m.b |= Bits16<B, B2>(v) << i;
  }
  return m;
}

// The length of a text, 16 bytes at a time. The loads are aligned, so none
// reaches into a page that the text does not touch; what they read beyond
// the NUL is never used, which the address sanitizer cannot know.
__attribute__((no_sanitize("address"))) inline size_t Length(const char* text) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(text);
  const char* p = reinterpret_cast<const char*>(at & ~uintptr_t{15});
  const __m128i zero = _mm_setzero_si128();
  unsigned nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), zero))) >> (at & 15);
  if (nuls != 0) return LowestBit(static_cast<uint32_t>(nuls));
  for (;;) {
    p += 16;
    nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), zero)));
    if (nuls != 0) return static_cast<size_t>(p - text) + LowestBit(static_cast<uint32_t>(nuls));
  }
}

__attribute__((no_sanitize("address"))) inline size_t Length(const char16_t* text) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(text);
  if ((at & 1) != 0) {
    const char16_t* q = text;
    while (*q != 0) ++q;
    return static_cast<size_t>(q - text);
  }
  const char* p = reinterpret_cast<const char*>(at & ~uintptr_t{15});
  const __m128i zero = _mm_setzero_si128();
  // Two mask bits per unit.
  unsigned nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), zero))) >> (at & 15);
  if (nuls != 0) return LowestBit(static_cast<uint32_t>(nuls)) / 2;
  for (;;) {
    p += 16;
    nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(p)), zero)));
    if (nuls != 0) return (static_cast<size_t>(p - reinterpret_cast<const char*>(text)) + LowestBit(static_cast<uint32_t>(nuls))) / 2;
  }
}

// The positions i >= 1 of the text with text[i-1] == A and text[i] == B, 16
// characters at a time: compares of the text and of itself one character
// back, counted in byte lanes (each lane at most 255 before it is summed).
template <int A, int B, typename C>
size_t CountPairs(const C* text, size_t length) {
  size_t count = 0;
  size_t i = 1;
  const __m128i a = _mm_set1_epi8(static_cast<char>(A));
  const __m128i b = _mm_set1_epi8(static_cast<char>(B));
  const __m128i zero = _mm_setzero_si128();
  while (i + 16 <= length) {
    __m128i lanes = zero;
    for (unsigned k = 0; k < 255 && i + 16 <= length; ++k, i += 16) {
      const __m128i pair = _mm_and_si128(_mm_cmpeq_epi8(Load16(text + i - 1), a), _mm_cmpeq_epi8(Load16(text + i), b));
      lanes = _mm_sub_epi8(lanes, pair);
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
  for (; i < length; ++i) count += text[i - 1] == A && text[i] == B;
  return count;
}

// The characters at p stored at out with every blank turned into `fill` (a
// space or a tab): at least `count` of them, with WHOLE_FILLED_BLOCKS all
// BLOCK.
// The other blank flips the bits in which the two differ.
template <typename C>
inline void StoreFilled(const C* p, C* out, int fill, size_t) {
  const bool words = sizeof(C) == 2;
  const __m128i other = words ? _mm_set1_epi16(static_cast<short>(fill == TAB ? SPACE : TAB))
                              : _mm_set1_epi8(static_cast<char>(fill == TAB ? SPACE : TAB));
  const __m128i flip = words ? _mm_set1_epi16(SPACE ^ TAB) : _mm_set1_epi8(SPACE ^ TAB);
  const auto* in = reinterpret_cast<const char*>(p);
  auto* to = reinterpret_cast<char*>(out);
  for (size_t i = 0; i < BLOCK * sizeof(C); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i same = words ? _mm_cmpeq_epi16(v, other) : _mm_cmpeq_epi8(v, other);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_xor_si128(v, _mm_and_si128(same, flip)));
  }
}

// The characters at p that are not ASCII (128 or above), one bit each.
inline unsigned HighLanes16(const char* p) { return static_cast<unsigned>(_mm_movemask_epi8(Load16(p))); }
inline unsigned HighLanes16(const char16_t* p) {
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i zero = _mm_setzero_si128();
  const __m128i ascii0 = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), high), zero);
  const __m128i ascii1 = _mm_cmpeq_epi16(_mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)), high), zero);
  return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ascii0, ascii1))) & 0xFFFFu;
}

// The ASCII letters of 16 bytes, as all-ones lanes; no byte of 128 or above
// is one.
inline __m128i AsciiLetters(__m128i v) {
  const __m128i index = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  return _mm_cmpeq_epi8(_mm_min_epu8(index, _mm_set1_epi8(25)), index);
}

constexpr char CASE_BIT = 0x20;

enum class AsciiCase { Upper, Lower, Invert };

template <AsciiCase CASE, typename C>
inline void ChangeAscii16(C* p) {
  const __m128i v = Load16(p);
  const __m128i bit = _mm_and_si128(AsciiLetters(v), _mm_set1_epi8(CASE_BIT));
  __m128i r;
  if (CASE == AsciiCase::Upper) {
    r = _mm_andnot_si128(bit, v);
  } else if (CASE == AsciiCase::Lower) {
    r = _mm_or_si128(v, bit);
  } else {
    r = _mm_xor_si128(v, bit);
  }
  Store16(p, r);
}

// Capitalises 16 ASCII characters. `letters` holds the letter lanes of the
// 16 characters before them (only its last lane counts), and afterwards
// theirs: kept in a vector, the word state passes from one 16 to the next
// without a round trip through a general register.
template <typename C>
inline void CapitalizeAscii16(C* p, __m128i& letters) {
  const __m128i v = Load16(p);
  const __m128i letter = AsciiLetters(v);
  const __m128i before = _mm_or_si128(_mm_slli_si128(letter, 1), _mm_srli_si128(letters, 15));
  const __m128i bit = _mm_set1_epi8(CASE_BIT);
  // Within a word lower case (bit set), at its start upper case (bit clear).
  const __m128i cased = _mm_or_si128(_mm_andnot_si128(bit, v), _mm_and_si128(before, bit));
  Store16(p, _mm_or_si128(_mm_and_si128(letter, cased), _mm_andnot_si128(letter, v)));
  letters = letter;
}

// The word state between the vector and the character-by-character forms.
inline __m128i LetterLanes(bool afterLetter) { return afterLetter ? _mm_set1_epi8(-1) : _mm_setzero_si128(); }
inline bool EndsInLetter(__m128i letters) { return (_mm_movemask_epi8(letters) & 0x8000) != 0; }
#else
template <int A, int A2, int B, int B2, typename C>
inline Masks Classify(const C* p) {
  // Without branches: which character comes next is as good as random.
  Masks m = {0, 0};
  for (unsigned i = 0; i < BLOCK; ++i) {
    const int c = p[i];
    m.a |= static_cast<Mask>(c == A || c == A2) << i;
    m.b |= static_cast<Mask>(c == B || c == B2) << i;
  }
  return m;
}

template <typename C>
size_t Length(const C* text) {
  const C* p = text;
  while (*p != 0) ++p;
  return static_cast<size_t>(p - text);
}
inline size_t Length(const char* text) { return strlen(text); }

template <int A, int B, typename C>
size_t CountPairs(const C* text, size_t length) {
  size_t count = 0;
  for (size_t i = 1; i < length; ++i) count += text[i - 1] == A && text[i] == B;
  return count;
}

template <typename C>
inline void StoreFilled(const C* p, C* out, int fill, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = p[i] == SPACE || p[i] == TAB ? static_cast<C>(fill) : p[i];
}
#endif

// The masks of the block at `offset`, with the masks of A and A2 and of B and
// B2. The last, partial block is classified from a copy padded with NULs,
// which belong to no mask, so nothing is read beyond the text's own NUL.
// Callers walk the blocks in plain loops: their state stays in locals, which
// no store of the result can alias (a lambda would take it by reference).
template <int A, int A2, int B, int B2, typename C>
inline Masks BlockMasks(const C* text, size_t length, size_t offset) {
  if (offset + BLOCK <= length) return Classify<A, A2, B, B2>(text + offset);
  C tail[BLOCK] = {};
  memcpy(tail, text + offset, (length - offset) * sizeof(C));
  return Classify<A, A2, B, B2>(static_cast<const C*>(tail));
}

// The LF of every CR LF pair, from the masks of LF (a) and CR (b). `cr` carries the
// last CR of the block before.
inline Mask CrLfPairs(const Masks& m, Mask& cr) {
  const Mask pairs = m.a & (m.b << 1 | cr);
  cr = Last(m.b);
  return pairs;
}

// The first clear bit of `set` at or above bit `from`, BLOCK if none.
inline unsigned FirstClear(Mask set, unsigned from) {
  const Mask clear = ~set >> from << from;
  return clear == 0 ? BLOCK : LowestBit(clear);
}

// The case changes of the transforms, character by character over a view of
// a character set (its letters and cases), and runs of ASCII text in lanes.
enum class Case { Upper, Lower, Invert, Capitalize };

// The characters of [p, end) one by one. `afterLetter` carries Capitalize's
// word state in and out.
template <Case CASE, typename Chars>
inline void ChangeUnits(const Chars& chars, typename Chars::Unit* p, const typename Chars::Unit* end, bool& afterLetter) {
  while (p < end) {
    const size_t n = chars.Step(p, end);
    if (CASE == Case::Invert && n == 1) {
      *p = chars.Inverted(*p);
      ++p;
      continue;
    }
    const auto c = *p;
    if (n == 2 || !chars.IsAlpha(c)) {
      // Whole-text upper and lower case map every unit, as the system's
      // whole-string functions do; only the letter rules skip non-letters.
      if (n == 1 && CASE == Case::Upper) *p = chars.Upper(c);
      if (n == 1 && CASE == Case::Lower) *p = chars.Lower(c);
      afterLetter = false;
    } else {
      switch (CASE) {
        case Case::Upper: *p = chars.Upper(c); break;
        case Case::Lower: *p = chars.Lower(c); break;
        case Case::Invert: *p = chars.IsLower(c) ? chars.Upper(c) : chars.Lower(c); break;
        case Case::Capitalize: *p = afterLetter ? chars.Lower(c) : chars.Upper(c); break;
      }
      afterLetter = true;
    }
    p += n;
  }
}

#if defined(CORVELLA_TRANSFORM_SSE2)
// 16 ASCII characters in lanes; `letters` carries Capitalize's word state.
template <Case CASE, typename C>
inline void ChangeAscii(C* p, __m128i& letters) {
  if (CASE == Case::Capitalize) {
    CapitalizeAscii16(p, letters);
  } else {
    ChangeAscii16<CASE == Case::Upper ? AsciiCase::Upper : CASE == Case::Lower ? AsciiCase::Lower : AsciiCase::Invert>(p);
  }
}

#endif

// UTF-16 units through the system's table (platform/wide_case.h).
struct WideChars {
  using Unit = char16_t;
  const plat::WideTable& t = plat::WideCharTable();

  bool Lanes() const { return t.asciiCaseOnly; }
  // Surrogates are no letters and keep their value: a pair stays whole.
  size_t Step(const Unit*, const Unit*) const { return 1; }
  bool IsAlpha(Unit c) const { return (t.kind[c] & plat::WIDE_ALPHA) != 0; }
  bool IsLower(Unit c) const { return (t.kind[c] & plat::WIDE_LOWER) != 0; }
  Unit Upper(Unit c) const { return t.upper[c]; }
  Unit Lower(Unit c) const { return t.lower[c]; }
  Unit Inverted(Unit c) const { return !IsAlpha(c) ? c : IsLower(c) ? Upper(c) : Lower(c); }
};

// ASCII bytes read as UTF-16 units, where the system's table is plain ASCII
// below 128 (WideTable::asciiCaseOnly): its letters and pairs, arithmetically.
struct AsciiAsWide {
  using Unit = char;
  static constexpr char BIT = 0x20;
  bool Lanes() const { return true; }
  size_t Step(const Unit*, const Unit*) const { return 1; }
  bool IsAlpha(Unit c) const { return static_cast<unsigned>((c | BIT) - 'a') < 26u; }
  bool IsLower(Unit c) const { return (c & BIT) != 0; }
  Unit Upper(Unit c) const { return IsAlpha(c) ? static_cast<Unit>(c & ~BIT) : c; }
  Unit Lower(Unit c) const { return IsAlpha(c) ? static_cast<Unit>(c | BIT) : c; }
  Unit Inverted(Unit c) const { return IsAlpha(c) ? static_cast<Unit>(c ^ BIT) : c; }
};

// A run of ASCII text bytes changed in place as the UTF-16 units of their
// values, where the system's table is plain ASCII below 128. `roomAfter`: the
// 16 bytes after the run may be read and written back as they are, so that
// its last bytes change in one window of lanes.
template <Case CASE>
inline void ChangeRun(char* p, size_t length, bool& afterLetter, [[maybe_unused]] bool roomAfter) {
  const AsciiAsWide chars;
  size_t i = 0;
#if defined(CORVELLA_TRANSFORM_SSE2)
  if (length >= 16 || (roomAfter && length > 0)) {
    __m128i letters = LetterLanes(afterLetter);
    for (; i + 16 <= length; i += 16) ChangeAscii<CASE>(p + i, letters);
    if (roomAfter && i < length) {
      // The rest in one window of 16: its lanes past the run go back as
      // they were. Each lane's case follows from the lanes before it only.
      const __m128i was = Load16(p + i);
      const unsigned rest = static_cast<unsigned>(length - i);
      afterLetter = ((static_cast<unsigned>(_mm_movemask_epi8(AsciiLetters(was))) >> (rest - 1)) & 1) != 0;
      ChangeAscii<CASE>(p + i, letters);
      const __m128i run = _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                                         _mm_set1_epi8(static_cast<char>(rest)));
      Store16(p + i, _mm_or_si128(_mm_and_si128(run, Load16(p + i)), _mm_andnot_si128(run, was)));
      return;
    }
    afterLetter = EndsInLetter(letters);
  }
#endif
  ChangeUnits<CASE>(chars, p + i, p + length, afterLetter);
}

}  // namespace transform
