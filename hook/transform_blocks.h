// How the transforms look at their text: in blocks of 64 characters, each
// classified at once into bit masks (one bit per character: line feeds,
// tabs, ...), so that the work is done per event (a line break, a run of
// blanks) and the characters between events move in wide copies; and the
// case of plain ASCII in lanes of 16 characters.
//
// This is the one place that chooses how: with SSE2, which every processor
// that runs a supported Windows has and which the shipped DLL is built for,
// or the portable loops below, which give the same masks and cases.
// CORVELLA_PORTABLE_TRANSFORMS forces the portable form (its tests build it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(CORVELLA_PORTABLE_TRANSFORMS)
#define CORVELLA_TRANSFORM_SSE2 1
#include <emmintrin.h>
#endif

namespace transform {

constexpr int TAB = '\t';
constexpr int SPACE = ' ';
constexpr int CR = '\r';
constexpr int LF = '\n';

constexpr size_t BLOCK = 64;

inline unsigned LowestBit(uint64_t mask) { return static_cast<unsigned>(__builtin_ctzll(mask)); }
inline unsigned HighestBit(uint64_t mask) { return 63u - static_cast<unsigned>(__builtin_clzll(mask)); }
// Without the population count instruction, which the baseline processors
// lack: the library function would cost a call per block.
inline unsigned BitCount(uint64_t mask) {
  mask -= (mask >> 1) & 0x5555555555555555u;
  mask = (mask & 0x3333333333333333u) + ((mask >> 2) & 0x3333333333333333u);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((mask * 0x0101010101010101u) >> 56);
}

// Bit i of each mask stands for character i of the block.
struct Masks {
  uint64_t lf, cr, tab, space;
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

inline uint64_t Bits16(__m128i v, int c) {
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)))));
}

template <typename C>
inline Masks Classify(const C* p) {
  Masks m = {0, 0, 0, 0};
  for (unsigned i = 0; i < BLOCK; i += 16) {
    const __m128i v = Load16(p + i);
    m.lf |= Bits16(v, LF) << i;
    m.cr |= Bits16(v, CR) << i;
    m.tab |= Bits16(v, TAB) << i;
    m.space |= Bits16(v, SPACE) << i;
  }
  return m;
}

// Whether all 16 characters at p are ASCII (below 128).
inline bool Ascii16(const char* p) { return _mm_movemask_epi8(Load16(p)) == 0; }
inline bool Ascii16(const char16_t* p) {
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
  const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
  return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), _mm_setzero_si128())) == 0xFFFF;
}

// The ASCII letters of 16 ASCII bytes, as all-ones lanes.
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

// Capitalises 16 ASCII characters; `afterLetter` says whether the character
// before them is a letter, and afterwards whether their last one is.
template <typename C>
inline void CapitalizeAscii16(C* p, bool& afterLetter) {
  const __m128i v = Load16(p);
  const __m128i letter = AsciiLetters(v);
  const __m128i before = _mm_or_si128(_mm_slli_si128(letter, 1), afterLetter ? _mm_cvtsi32_si128(0xFF) : _mm_setzero_si128());
  const __m128i bit = _mm_set1_epi8(CASE_BIT);
  // Within a word lower case (bit set), at its start upper case (bit clear).
  const __m128i cased = _mm_or_si128(_mm_andnot_si128(bit, v), _mm_and_si128(before, bit));
  Store16(p, _mm_or_si128(_mm_and_si128(letter, cased), _mm_andnot_si128(letter, v)));
  afterLetter = (_mm_movemask_epi8(letter) & 0x8000) != 0;
}
#else
template <typename C>
inline Masks Classify(const C* p) {
  Masks m = {0, 0, 0, 0};
  for (unsigned i = 0; i < BLOCK; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    switch (p[i]) {
      case LF: m.lf |= bit; break;
      case CR: m.cr |= bit; break;
      case TAB: m.tab |= bit; break;
      case SPACE: m.space |= bit; break;
      default: break;
    }
  }
  return m;
}
#endif

// Calls visit(offset, masks) for every block of the text in order. The last,
// partial block is classified from a copy padded with NULs, which belong to
// no mask, so nothing is read beyond the text's own NUL.
template <typename C, typename Visit>
void ForEachBlock(const C* text, size_t length, Visit visit) {
  size_t offset = 0;
  for (; offset + BLOCK <= length; offset += BLOCK) visit(offset, Classify(text + offset));
  if (offset < length) {
    C tail[BLOCK] = {};
    memcpy(tail, text + offset, (length - offset) * sizeof(C));
    visit(offset, Classify(static_cast<const C*>(tail)));
  }
}

// The LF of every CR LF pair. `cr` carries the last CR of the block before.
inline uint64_t CrLfPairs(const Masks& m, uint64_t& cr) {
  const uint64_t pairs = m.lf & (m.cr << 1 | cr);
  cr = m.cr >> 63;
  return pairs;
}

// Every tab that directly follows an LF, carried the same way.
inline uint64_t TabsAfterLf(const Masks& m, uint64_t& lf) {
  const uint64_t tabs = m.tab & (m.lf << 1 | lf);
  lf = m.lf >> 63;
  return tabs;
}

// The first clear bit of `set` at or above bit `from`, 64 if none.
inline unsigned FirstClear(uint64_t set, unsigned from) {
  const uint64_t clear = ~set >> from << from;
  return clear == 0 ? 64u : LowestBit(clear);
}

}  // namespace transform
