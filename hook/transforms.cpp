// The text transforms. The four that make a new text count first, allocate
// once at the final size and fill the result in one pass; the two case
// transforms work in place through the code page's tables.
//
// Speed: the texts are whole clipboard selections, so every transform walks
// its text in blocks of 64 bytes. A block is classified at once into bit
// masks (one bit per byte: line feeds, tabs, ...), and the work is done per
// event (a line break, a run of blanks) rather than per byte; the bytes
// between events are moved in wide copies. Case changes of plain ASCII run in
// vector lanes, and only the bytes above 127 go through the tables.
#include "hook/transforms.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hook/heap.h"
#include "platform/ansi.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char TAB = '\t';
constexpr char SPACE = ' ';
constexpr char CR = '\r';
constexpr char LF = '\n';

bool ShorterThanTwo(const char* text) { return text[0] == 0 || text[1] == 0; }

// The indent unit of a tabSize: the fill character and how many of them, or
// false when the unit is wider than MAX_TAB_SIZE. Unsigned negation, because
// -INT_MIN does not fit an int.
bool IndentUnit(int tabSize, char* fill, size_t* count) {
  const unsigned magnitude = tabSize < 0 ? 0u - static_cast<unsigned>(tabSize) : static_cast<unsigned>(tabSize);
  if (magnitude > static_cast<unsigned>(MAX_TAB_SIZE)) return false;
  *fill = tabSize < 0 ? TAB : SPACE;
  *count = magnitude;
  return true;
}

// ---- Blocks and their masks ----------------------------------------------

constexpr size_t BLOCK = 64;

inline unsigned LowestBit(uint64_t mask) { return static_cast<unsigned>(__builtin_ctzll(mask)); }
inline unsigned HighestBit(uint64_t mask) { return 63u - static_cast<unsigned>(__builtin_clzll(mask)); }
// Branch-free: the number of bits varies from block to block, and the
// baseline x86 has no population count instruction.
inline unsigned BitCount(uint64_t mask) {
  mask -= (mask >> 1) & 0x5555555555555555u;
  mask = (mask & 0x3333333333333333u) + ((mask >> 2) & 0x3333333333333333u);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<unsigned>((mask * 0x0101010101010101u) >> 56);
}

// Bit i of each mask stands for byte i of the block.
struct Masks {
  uint64_t lf, cr, tab, space;
};

#if defined(__SSE2__)
inline uint64_t Bits(__m128i v0, __m128i v1, __m128i v2, __m128i v3, char c) {
  const __m128i k = _mm_set1_epi8(c);
  const auto m = [&](__m128i v) {
    return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k))));
  };
  return m(v0) | m(v1) << 16 | m(v2) << 32 | m(v3) << 48;
}

inline Masks Classify(const char* p) {
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
  const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
  return {Bits(v0, v1, v2, v3, LF), Bits(v0, v1, v2, v3, CR), Bits(v0, v1, v2, v3, TAB), Bits(v0, v1, v2, v3, SPACE)};
}

inline uint64_t HighBytes(const uint8_t* p) {
  uint64_t bits = 0;
  for (size_t i = 0; i < BLOCK; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    bits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))) << i;
  }
  return bits;
}
#else
inline Masks Classify(const char* p) {
  Masks m = {0, 0, 0, 0};
  for (size_t i = 0; i < BLOCK; ++i) {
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

inline uint64_t HighBytes(const uint8_t* p) {
  uint64_t bits = 0;
  for (size_t i = 0; i < BLOCK; ++i) bits |= static_cast<uint64_t>(p[i] >> 7) << i;
  return bits;
}
#endif

// Calls visit(offset, masks) for every block of the text in order. The last,
// partial block is classified from a copy padded with NULs, which belong to
// no mask, so nothing is read beyond the text's own NUL.
template <typename Visit>
void ForEachBlock(const char* text, size_t length, Visit visit) {
  size_t offset = 0;
  for (; offset + BLOCK <= length; offset += BLOCK) visit(offset, Classify(text + offset));
  if (offset < length) {
    char tail[BLOCK] = {};
    memcpy(tail, text + offset, length - offset);
    visit(offset, Classify(tail));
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

size_t CountCrLf(const char* text, size_t length) {
  size_t count = 0;
  uint64_t cr = 0;
  ForEachBlock(text, length, [&](size_t, const Masks& m) { count += BitCount(CrLfPairs(m, cr)); });
  return count;
}

// ---- Writing the result --------------------------------------------------

// Writes the result front to back. Short pieces are moved in fixed 32-byte
// copies that may run past the piece: the extra bytes land in the result
// ahead of the write position and are overwritten by what follows, so every
// byte ends up right. Near either end the exact length is copied.
class Writer {
 public:
  static constexpr size_t WIDE = 32;

  Writer(const char* text, size_t length, char* out, size_t size)
      : inEnd_(text + length + 1), out_(out), outEnd_(out + size) {}

  void Copy(const char* from, size_t count) {
    if (from + WIDE <= inEnd_ && out_ + WIDE <= outEnd_ && count <= WIDE) {
      memcpy(out_, from, WIDE);
    } else {
      memcpy(out_, from, count);
    }
    out_ += count;
  }

  // A unit of at most WIDE bytes comes padded to WIDE in `padded`.
  void Unit(const char* unit, const char* padded, size_t count) {
    if (out_ + WIDE <= outEnd_ && count <= WIDE) {
      memcpy(out_, padded, WIDE);
    } else {
      memcpy(out_, unit, count);
    }
    out_ += count;
  }

  void Finish() { *out_ = 0; }

 private:
  const char* inEnd_;
  char* out_;
  const char* outEnd_;
};

// A unit of text to put in many places, with a copy padded for Writer::Unit.
struct Unit {
  const char* text;
  size_t length;
  char padded[Writer::WIDE];

  Unit(const char* t, size_t n) : text(t), length(n), padded() {
    memcpy(padded, t, n < Writer::WIDE ? n : Writer::WIDE);
  }
};

// Allocates `length` + `unitLength` * `copies` + 1 bytes; null when that is
// too large or the heap refuses.
char* AllocateResult(size_t length, size_t unitLength, size_t copies, size_t* size) {
  if (!TransformResultSize(length, unitLength, copies, size)) return nullptr;
  return static_cast<char*>(HeapAllocate(*size));
}

// `unit` at the start of the text and after every CR LF pair: the common fill
// of IndentLines and of AffixLines in front.
void WriteInFront(const char* text, size_t length, const Unit& unit, char* out, size_t size) {
  Writer w(text, length, out, size);
  size_t from = 0;
  uint64_t cr = 0;
  w.Unit(unit.text, unit.padded, unit.length);
  ForEachBlock(text, length, [&](size_t offset, const Masks& m) {
    for (uint64_t pairs = CrLfPairs(m, cr); pairs != 0; pairs &= pairs - 1) {
      const size_t next = offset + LowestBit(pairs) + 1;
      w.Copy(text + from, next - from);
      w.Unit(unit.text, unit.padded, unit.length);
      from = next;
    }
  });
  w.Copy(text + from, length - from);
  w.Finish();
}

// ---- Case ----------------------------------------------------------------

// ASCII letters by arithmetic, for code pages whose lower half is plain
// ASCII. Bytes above 127 are never ASCII letters here.
inline bool IsAsciiLetter(uint8_t b) { return static_cast<uint8_t>((b | 0x20) - 'a') < 26; }
constexpr uint8_t ASCII_CASE_BIT = 0x20;

// Length of the character at p: 2 for a lead byte with a trail byte before
// `end`, else 1.
inline size_t CharLength(const plat::AnsiTable& t, const uint8_t* p, const uint8_t* end) {
  return (t.kind[*p] & plat::ANSI_LEAD) != 0 && p + 1 < end ? 2 : 1;
}

// The byte-at-a-time forms, straight from the tables; they handle double-byte
// characters and code pages whose ASCII half is not plain.
void InvertBytes(const plat::AnsiTable& t, uint8_t* p, const uint8_t* end) {
  while (p < end) {
    const size_t n = CharLength(t, p, end);
    if (n == 1) *p = t.inverted[*p];
    p += n;
  }
}

void CapitalizeBytes(const plat::AnsiTable& t, uint8_t* p, const uint8_t* end) {
  bool wordStart = true;
  while (p < end) {
    const size_t n = CharLength(t, p, end);
    if (n == 1 && (t.kind[*p] & plat::ANSI_ALPHA) != 0) {
      *p = wordStart ? t.upper[*p] : t.lower[*p];
      wordStart = false;
    } else {
      wordStart = true;
    }
    p += n;
  }
}

// Blocks of a single-byte code page with a plain ASCII half: ASCII letters
// flip their case bit in vector lanes, bytes above 127 go through the table.
void InvertBlocks(const plat::AnsiTable& t, uint8_t* p, size_t length) {
  size_t offset = 0;
  for (; offset + BLOCK <= length; offset += BLOCK) {
    uint8_t* b = p + offset;
    for (size_t i = 0; i < BLOCK; ++i) b[i] ^= IsAsciiLetter(b[i]) ? ASCII_CASE_BIT : 0;
    for (uint64_t high = HighBytes(b); high != 0; high &= high - 1) {
      const unsigned i = LowestBit(high);
      b[i] = t.inverted[b[i]];
    }
  }
  InvertBytes(t, p + offset, p + length);
}

// Capitalises the ASCII letters of one block, counting every byte above 127
// as a non-letter; `afterLetter` tells whether the byte before the block is a
// letter.
#if defined(__SSE2__)
void CapitalizeAscii(uint8_t* b, bool afterLetter) {
  const __m128i caseBit = _mm_set1_epi8(static_cast<char>(ASCII_CASE_BIT));
  const __m128i a = _mm_set1_epi8('a');
  const __m128i last = _mm_set1_epi8(25);
  // Byte 15 of `previous` stands for the byte before the current 16.
  __m128i previous = afterLetter ? _mm_set1_epi8(-1) : _mm_setzero_si128();
  for (size_t i = 0; i < BLOCK; i += 16) {
    auto* at = reinterpret_cast<__m128i*>(b + i);
    const __m128i v = _mm_loadu_si128(at);
    const __m128i lower = _mm_or_si128(v, caseBit);
    const __m128i index = _mm_sub_epi8(lower, a);
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(index, last), index);
    const __m128i afterLetters = _mm_or_si128(_mm_slli_si128(letter, 1), _mm_srli_si128(previous, 15));
    const __m128i cased =
        _mm_or_si128(_mm_and_si128(afterLetters, lower), _mm_andnot_si128(afterLetters, _mm_andnot_si128(caseBit, v)));
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(letter, cased), _mm_andnot_si128(letter, v)));
    previous = letter;
  }
}
#else
void CapitalizeAscii(uint8_t* b, bool afterLetter) {
  // in[i + 1] is byte i as it was, in[0] stands for the byte before.
  uint8_t in[BLOCK + 1];
  in[0] = afterLetter ? 'a' : SPACE;
  memcpy(in + 1, b, BLOCK);
  for (size_t i = 0; i < BLOCK; ++i) {
    const uint8_t c = in[i + 1];
    const uint8_t cased = IsAsciiLetter(in[i]) ? (c | ASCII_CASE_BIT) : (c & ~ASCII_CASE_BIT);
    b[i] = IsAsciiLetter(c) ? cased : c;
  }
}
#endif

void CapitalizeBlocks(const plat::AnsiTable& t, uint8_t* p, size_t length) {
  bool wordStart = true;
  size_t offset = 0;
  for (; offset + BLOCK <= length; offset += BLOCK) {
    uint8_t* b = p + offset;
    CapitalizeAscii(b, !wordStart);
    // Letters above 127 mended one by one, in order. Their letterness is
    // taken before their case changes; an ASCII letter stays a letter.
    uint64_t highLetters = 0;
    const auto letterAt = [&](unsigned i) { return b[i] < 0x80 ? IsAsciiLetter(b[i]) : ((highLetters >> i) & 1) != 0; };
    for (uint64_t high = HighBytes(b); high != 0; high &= high - 1) {
      const unsigned i = LowestBit(high);
      const uint8_t c = b[i];
      if ((t.kind[c] & plat::ANSI_ALPHA) == 0) continue;
      highLetters |= uint64_t{1} << i;
      const bool afterLetter = i == 0 ? !wordStart : letterAt(i - 1);
      b[i] = afterLetter ? t.lower[c] : t.upper[c];
      // An ASCII letter after this letter continues its word.
      if (i + 1 < BLOCK && IsAsciiLetter(b[i + 1])) b[i + 1] |= ASCII_CASE_BIT;
    }
    wordStart = !letterAt(BLOCK - 1);
  }
  // The tail continues the word of the last block.
  uint8_t* q = p + offset;
  const uint8_t* end = p + length;
  for (; q < end; ++q) {
    if ((t.kind[*q] & plat::ANSI_ALPHA) != 0) {
      *q = wordStart ? t.upper[*q] : t.lower[*q];
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
}

// ---- Blanks --------------------------------------------------------------

// One walk of CollapseBlanks over the runs of blanks, given to `run(start,
// end, fill)` in order with the number of fill characters each becomes.
// With space fill that number depends on the output column at the run. A
// column after a run is a multiple of n, so the column's remainder is that of
// the bytes copied since the anchor: the end of the last run, or the last
// line break when one came after it.
// The byte after the last line break in `breaks`, or `previous` when there
// is none. Without a branch: a line break comes every few runs, too
// irregularly to predict.
inline size_t AfterLastBreak(uint64_t breaks, size_t offset, size_t previous) {
  const size_t after = offset + HighestBit(breaks | 1) + 1;
  return breaks != 0 ? after : previous;
}

template <typename Run>
void WalkRuns(const char* text, size_t length, bool tabs, size_t n, Run run) {
  // Tab steps are mostly powers of two, where a mask spares the division.
  const bool powerOfTwo = (n & (n - 1)) == 0;
  size_t runStart = 0;
  bool inRun = false;
  size_t lastRunEnd = 0;
  size_t lineStart = 0;  // the byte after the last CR or LF
  uint64_t blankBefore = 0;
  const auto endRun = [&](size_t end) {
    size_t fill = n;
    if (!tabs) {
      const size_t sinceAnchor = runStart - (lineStart > lastRunEnd ? lineStart : lastRunEnd);
      fill = n - (powerOfTwo ? sinceAnchor & (n - 1) : sinceAnchor % n);
    }
    run(runStart, end, fill);
    lastRunEnd = end;
  };
  ForEachBlock(text, length, [&](size_t offset, const Masks& m) {
    const uint64_t blank = m.tab | m.space;
    const uint64_t shifted = blank << 1 | blankBefore;
    blankBefore = blank >> 63;
    const uint64_t breaks = m.cr | m.lf;
    uint64_t starts = blank & ~shifted;
    uint64_t ends = ~blank & shifted;
    if (inRun && ends != 0) {
      // The run carried over from the block before ends here.
      endRun(offset + LowestBit(ends));
      ends &= ends - 1;
      inRun = false;
    }
    // The k-th start of the block pairs with its k-th remaining end; a start
    // without an end runs on into the next block.
    for (; starts != 0; starts &= starts - 1) {
      const unsigned s = LowestBit(starts);
      runStart = offset + s;
      if (ends == 0) {
        inRun = true;
        break;
      }
      if (!tabs) lineStart = AfterLastBreak(breaks & ((uint64_t{1} << s) - 1), offset, lineStart);
      endRun(offset + LowestBit(ends));
      ends &= ends - 1;
    }
    lineStart = AfterLastBreak(breaks, offset, lineStart);
  });
  // A run up to the end of the text is ended by its NUL.
  if (inRun) endRun(length);
}

// The length of CollapseBlanks' result with tab fill: every blank goes, every
// run brings n tabs; no columns needed.
uint64_t TabCollapsedLength(const char* text, size_t length, size_t n) {
  uint64_t blanks = 0;
  uint64_t runs = 0;
  uint64_t blankBefore = 0;
  ForEachBlock(text, length, [&](size_t, const Masks& m) {
    const uint64_t blank = m.tab | m.space;
    blanks += BitCount(blank);
    runs += BitCount(blank & ~(blank << 1 | blankBefore));
    blankBefore = blank >> 63;
  });
  return length - blanks + runs * n;
}

}  // namespace

bool TransformResultSize(size_t length, size_t unit, size_t copies, size_t* size) {
  size_t grown = 0;
  size_t total = 0;
  if (__builtin_mul_overflow(unit, copies, &grown)) return false;
  if (__builtin_add_overflow(length, grown, &total)) return false;
  if (__builtin_add_overflow(total, size_t{1}, &total)) return false;
  if (total > MAX_RESULT_SIZE) return false;
  *size = total;
  return true;
}

void InvertCase(char* text) {
  if (text == nullptr) return;
  const plat::AnsiTable& t = plat::AnsiCharTable();
  auto* p = reinterpret_cast<uint8_t*>(text);
  const size_t length = strlen(text);
  if (t.asciiCaseOnly && !t.doubleByte) {
    InvertBlocks(t, p, length);
  } else {
    InvertBytes(t, p, p + length);
  }
}

void Capitalize(char* text) {
  if (text == nullptr) return;
  const plat::AnsiTable& t = plat::AnsiCharTable();
  auto* p = reinterpret_cast<uint8_t*>(text);
  const size_t length = strlen(text);
  if (t.asciiCaseOnly && !t.doubleByte) {
    CapitalizeBlocks(t, p, length);
  } else {
    CapitalizeBytes(t, p, p + length);
  }
}

char* IndentLines(char* text, int tabSize) {
  if (ShorterThanTwo(text)) return text;
  char fillChar = 0;
  size_t n = 0;
  if (!IndentUnit(tabSize, &fillChar, &n)) return text;
  const size_t length = strlen(text);
  size_t size = 0;
  char* result = AllocateResult(length, n, CountCrLf(text, length) + 1, &size);
  if (result == nullptr) return text;
  char fill[MAX_TAB_SIZE];
  memset(fill, fillChar, n);
  WriteInFront(text, length, Unit(fill, n), result, size);
  free(text);
  return result;
}

char* OutdentLines(char* text) {
  if (ShorterThanTwo(text)) return text;
  const size_t length = strlen(text);
  // The first byte counts as following an LF.
  size_t dropped = 0;
  uint64_t lf = 1;
  ForEachBlock(text, length, [&](size_t, const Masks& m) { dropped += BitCount(TabsAfterLf(m, lf)); });
  size_t size = 0;
  char* result = AllocateResult(length - dropped, 0, 0, &size);
  if (result == nullptr) return text;
  Writer w(text, length, result, size);
  size_t from = 0;
  lf = 1;
  ForEachBlock(text, length, [&](size_t offset, const Masks& m) {
    for (uint64_t tabs = TabsAfterLf(m, lf); tabs != 0; tabs &= tabs - 1) {
      const size_t tab = offset + LowestBit(tabs);
      w.Copy(text + from, tab - from);
      from = tab + 1;
    }
  });
  w.Copy(text + from, length - from);
  w.Finish();
  free(text);
  return result;
}

char* CollapseBlanks(char* text, int tabSize) {
  if (ShorterThanTwo(text) || tabSize == 0) return text;
  char fillChar = 0;
  size_t n = 0;
  if (!IndentUnit(tabSize, &fillChar, &n)) return text;
  const bool tabs = fillChar == TAB;
  const size_t length = strlen(text);

  // Counted in 64 bits: every run may grow to n bytes, and on a 32-bit
  // system a text of a few MiB with wide steps could pass size_t.
  uint64_t total = 0;
  if (tabs) {
    total = TabCollapsedLength(text, length, n);
  } else {
    total = length;
    WalkRuns(text, length, false, n,
             [&](size_t start, size_t end, size_t fill) { total = total - (end - start) + fill; });
  }
  if (total >= MAX_RESULT_SIZE) return text;
  size_t size = 0;
  char* result = AllocateResult(static_cast<size_t>(total), 0, 0, &size);
  if (result == nullptr) return text;

  Writer w(text, length, result, size);
  char fill[MAX_TAB_SIZE];
  memset(fill, fillChar, n);
  const Unit unit(fill, n);
  size_t from = 0;
  WalkRuns(text, length, tabs, n, [&](size_t start, size_t end, size_t spaces) {
    w.Copy(text + from, start - from);
    w.Unit(unit.text, unit.padded, spaces);
    from = end;
  });
  w.Copy(text + from, length - from);
  w.Finish();
  free(text);
  return result;
}

char* AffixLines(char* text, const char* affix, bool behind) {
  if (ShorterThanTwo(text)) return text;
  const size_t length = strlen(text);
  const Unit unit(affix, strlen(affix));
  const size_t pairs = CountCrLf(text, length);
  // Behind, the text after the last pair gets none: exactly `pairs` copies.
  size_t size = 0;
  char* result = AllocateResult(length, unit.length, behind ? pairs : pairs + 1, &size);
  if (result == nullptr) return text;
  if (!behind) {
    WriteInFront(text, length, unit, result, size);
  } else {
    Writer w(text, length, result, size);
    size_t from = 0;
    uint64_t cr = 0;
    ForEachBlock(text, length, [&](size_t offset, const Masks& m) {
      for (uint64_t lfs = CrLfPairs(m, cr); lfs != 0; lfs &= lfs - 1) {
        // Between the line's last character and its CR.
        const size_t crAt = offset + LowestBit(lfs) - 1;
        w.Copy(text + from, crAt - from);
        w.Unit(unit.text, unit.padded, unit.length);
        from = crAt;
      }
    });
    w.Copy(text + from, length - from);
    w.Finish();
  }
  free(text);
  return result;
}
