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

// Writes the result front to back. Short pieces are moved in fixed copies
// of 32 bytes (64 for lines) that may run past the piece: the extra bytes land in the result
// ahead of the write position and are overwritten by what follows, so every
// byte ends up right. Near either end the exact length is copied.
class Writer {
 public:
  static constexpr size_t WIDE = 32;

  Writer(const char* text, size_t length, char* out, size_t size)
      : inEnd_(text + length + 1), out_(out), outEnd_(out + size) {}

  void Copy(const char* from, size_t count) { CopyIn<WIDE>(from, count); }

  // Copy for pieces that are mostly longer than WIDE, such as lines: a
  // fixed copy of LINE bytes costs less than a call to copy the exact length.
  static constexpr size_t LINE = 64;
  void CopyLine(const char* from, size_t count) { CopyIn<LINE>(from, count); }

  // A unit of at most WIDE bytes comes padded to WIDE in `padded`.
  void Unit(const char* unit, const char* padded, size_t count) {
    if (out_ + WIDE <= outEnd_ && count <= WIDE) {
      memcpy(out_, padded, WIDE);
    } else {
      memcpy(out_, unit, count);
    }
    out_ += count;
  }

  // Whether `bytes` more of result and WIDE beyond them fit: then the fast
  // forms below may write pieces that add up to no more than `bytes`.
  bool Fits(size_t bytes) const { return static_cast<size_t>(outEnd_ - out_) >= bytes + WIDE; }

  // Copy and Unit without their checks, for callers that know WIDE bytes are
  // readable at `from` and that Fits the pieces; a unit is at most WIDE.
  void FastCopy(const char* from, size_t count) {
    memcpy(out_, from, WIDE);
    if (count > WIDE) memcpy(out_, from, count);
    out_ += count;
  }
  void FastUnit(const char* padded, size_t count) {
    memcpy(out_, padded, WIDE);
    out_ += count;
  }

  void Finish() { *out_ = 0; }

 private:
  template <size_t W>
  void CopyIn(const char* from, size_t count) {
    if (static_cast<size_t>(inEnd_ - from) >= W && static_cast<size_t>(outEnd_ - out_) >= W && count <= W) {
      memcpy(out_, from, W);
    } else {
      memcpy(out_, from, count);
    }
    out_ += count;
  }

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
      w.CopyLine(text + from, next - from);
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

// CollapseBlanks sees a block as its blanks and its line breaks only.
struct BlankMasks {
  uint64_t blank, brk;
};

#if defined(__SSE2__)
inline BlankMasks ClassifyBlanks(const char* p) {
  const __m128i space = _mm_set1_epi8(SPACE);
  const __m128i tab = _mm_set1_epi8(TAB);
  const __m128i cr = _mm_set1_epi8(CR);
  const __m128i lf = _mm_set1_epi8(LF);
  BlankMasks m = {0, 0};
  for (size_t i = 0; i < BLOCK; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab));
    const __m128i brk = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
    m.blank |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(blank))) << i;
    m.brk |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(brk))) << i;
  }
  return m;
}

// The block at p with every blank turned into `fill` (a space or a tab),
// stored at out: the other blank flips the bits in which the two differ.
inline void StoreFilled(const char* p, char* out, char fill) {
  const __m128i other = _mm_set1_epi8(fill == TAB ? SPACE : TAB);
  const __m128i flip = _mm_set1_epi8(SPACE ^ TAB);
  for (size_t i = 0; i < BLOCK; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i filled = _mm_xor_si128(v, _mm_and_si128(_mm_cmpeq_epi8(v, other), flip));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), filled);
  }
}
#else
inline BlankMasks ClassifyBlanks(const char* p) {
  BlankMasks m = {0, 0};
  for (size_t i = 0; i < BLOCK; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    if (p[i] == SPACE || p[i] == TAB) m.blank |= bit;
    if (p[i] == CR || p[i] == LF) m.brk |= bit;
  }
  return m;
}

inline void StoreFilled(const char* p, char* out, char fill) {
  for (size_t i = 0; i < BLOCK; ++i) out[i] = p[i] == SPACE || p[i] == TAB ? fill : p[i];
}
#endif

// Calls visit(offset, block, masks) for every block in order; `block` is the
// text at `offset`, or for the last, partial block a copy padded with NULs
// (no blank, no break), so nothing is read beyond the text's own NUL.
template <typename Visit>
void ForEachBlankBlock(const char* text, size_t length, Visit visit) {
  size_t offset = 0;
  for (; offset + BLOCK <= length; offset += BLOCK) visit(offset, text + offset, ClassifyBlanks(text + offset));
  if (offset < length) {
    char tail[BLOCK] = {};
    memcpy(tail, text + offset, length - offset);
    visit(offset, static_cast<const char*>(tail), ClassifyBlanks(tail));
  }
}

// The first clear bit of `set` at or above bit `from`, 64 if none.
inline unsigned FirstClear(uint64_t set, unsigned from) {
  const uint64_t clear = ~set >> from << from;
  // Without a branch: 63 plus one when no bit at all is clear.
  return LowestBit(clear | uint64_t{1} << 63) + (clear == 0 ? 1u : 0u);
}

// `yes` if `pick`, else `no`, in arithmetic: compilers turn a plain choice
// back into a branch, and these choices are unpredictable.
inline size_t Select(bool pick, size_t yes, size_t no) {
  const size_t mask = size_t{0} - static_cast<size_t>(pick);
  return (yes & mask) | (no & ~mask);
}

// Bits 0 to `bit` of a mask.
inline uint64_t UpTo(unsigned bit) { return ~uint64_t{0} >> (63u - bit); }

// n - (since mod n): a mask for the usual power-of-two steps; otherwise the
// bytes since the anchor are mostly fewer than n, which needs no division.
inline size_t SpaceFill(size_t since, size_t n, bool powerOfTwo) {
  if (powerOfTwo) return n - (since & (n - 1));
  return n - (since < n ? since : since % n);
}

// Where the fill of each run comes from, block by block: Block(offset,
// block, masks, shifted blanks) before the runs of a block, At(offset, s)
// for the run starting at bit s, EndBlock(offset) after them, and Sum(offset,
// starts) for all the runs of a block at once.

// Tab fill: n per run.
class StepFills {
 public:
  explicit StepFills(size_t n) : n_(n) {}
  void Block(size_t, const char*, const BlankMasks&, uint64_t) {}
  size_t At(size_t, unsigned) const { return n_; }
  void EndBlock(size_t) {}
  uint64_t Sum(size_t, uint64_t starts) const { return uint64_t{BitCount(starts)} * n_; }

 private:
  size_t n_;
};

// Space fill of any step. A run becomes n - (col mod n) spaces. The column
// after a run is a multiple of n and the column after a line break is 0, so
// col mod n at a run is that of the bytes since its anchor: the end of the
// run before or the start of the line, whichever came last. Anchors are
// therefore the bits of `runEnds | breaks << 1`, found per run with one mask
// and one bit scan, and no output column is needed. The anchor of the first
// run is 0.
class AnchorFills {
 public:
  explicit AnchorFills(size_t n) : n_(n), powerOfTwo_((n & (n - 1)) == 0) {}

  // `shifted`: the block's blanks shifted up by one (bit 0: the byte before
  // the block is a blank).
  void Block(size_t, const char*, const BlankMasks& m, uint64_t shifted) {
    anchors_ = (~m.blank & shifted) | m.brk << 1 | breakBefore_;
    breakBefore_ = m.brk >> 63;
  }

  // Both sides of the choice are worked out first, so that it needs no
  // branch: whether an anchor lies in the block before a run is as good as
  // random.
  size_t At(size_t offset, unsigned s) const {
    const uint64_t before = anchors_ & UpTo(s);
    const size_t inBlock = s - HighestBit(before | 1);
    const size_t sinceLast = offset + s - last_;
    return SpaceFill(Select(before != 0, inBlock, sinceLast), n_, powerOfTwo_);
  }

  void EndBlock(size_t offset) { last_ = Select(anchors_ != 0, offset + HighestBit(anchors_ | 1), last_); }

  uint64_t Sum(size_t offset, uint64_t starts) const {
    uint64_t sum = 0;
    for (; starts != 0; starts &= starts - 1) sum += At(offset, LowestBit(starts));
    return sum;
  }

 private:
  size_t n_;
  bool powerOfTwo_;
  uint64_t anchors_ = 0;
  uint64_t breakBefore_ = 0;
  size_t last_ = 0;  // the last anchor before the block
};

#if defined(__SSE2__)
// Space fill of a power-of-two step up to 128, for all 64 bytes of a block at
// once in byte lanes: the bytes since the anchor at every byte come from a
// running maximum of the anchors' positions, and counting them modulo 256,
// as byte lanes do, keeps them right modulo n. That spares every run its
// bit scan, which the processor does slowly.
class LaneFills {
 public:
  static bool Fits(size_t n) { return n <= 128 && (n & (n - 1)) == 0; }

  explicit LaneFills(size_t n) : n_(n) {}

  void Block(size_t, const char* p, const BlankMasks&, uint64_t) {
    const __m128i space = _mm_set1_epi8(SPACE);
    const __m128i tab = _mm_set1_epi8(TAB);
    const __m128i cr = _mm_set1_epi8(CR);
    const __m128i lf = _mm_set1_epi8(LF);
    const __m128i zero = _mm_setzero_si128();
    const __m128i step = _mm_set1_epi8(static_cast<char>(n_));
    const __m128i low = _mm_set1_epi8(static_cast<char>(n_ - 1));
    // Byte i of the block stands at position 128 + i, a byte that is no
    // anchor at 0. The anchor before the block stands at 128 less the bytes
    // since it, modulo n: at 1 or more, as n is at most 128, and below every
    // position in the block. So a running maximum of the anchors' positions
    // is the last anchor in every lane, with no lane left without one.
    __m128i position =
        _mm_setr_epi8(-128, -127, -126, -125, -124, -123, -122, -121, -120, -119, -118, -117, -116, -115, -114, -113);
    __m128i latest = _mm_set1_epi8(static_cast<char>(128 - (sinceAtStart_ & (n_ - 1))));
    __m128i since = zero;
    __m128i sum = zero;
    for (size_t i = 0; i < BLOCK; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab));
      const __m128i brk = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
      const __m128i blankBefore = _mm_or_si128(_mm_slli_si128(blank, 1), _mm_srli_si128(blank_, 15));
      const __m128i brkBefore = _mm_or_si128(_mm_slli_si128(brk, 1), _mm_srli_si128(brk_, 15));
      blank_ = blank;
      brk_ = brk;
      // A run ends at the first byte after it; a line starts after a break.
      const __m128i anchor = _mm_or_si128(_mm_andnot_si128(blank, blankBefore), brkBefore);
      __m128i at = _mm_and_si128(anchor, position);
      at = _mm_max_epu8(at, _mm_slli_si128(at, 1));
      at = _mm_max_epu8(at, _mm_slli_si128(at, 2));
      at = _mm_max_epu8(at, _mm_slli_si128(at, 4));
      at = _mm_max_epu8(at, _mm_slli_si128(at, 8));
      at = _mm_max_epu8(at, latest);
      since = _mm_sub_epi8(position, at);
      const __m128i fill = _mm_sub_epi8(step, _mm_and_si128(since, low));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(fills_ + i), fill);
      const __m128i runStart = _mm_andnot_si128(blankBefore, blank);
      sum = _mm_add_epi64(sum, _mm_sad_epu8(_mm_and_si128(runStart, fill), zero));
      latest = BroadcastLast(at);
      position = _mm_add_epi8(position, _mm_set1_epi8(16));
    }
    // The byte after the block is one further from the anchor than the last.
    sinceAtStart_ = static_cast<uint8_t>((_mm_extract_epi16(since, 7) >> 8) + 1);
    sum = _mm_add_epi64(sum, _mm_unpackhi_epi64(sum, sum));
    sum_ = static_cast<uint32_t>(_mm_cvtsi128_si32(sum));
  }

  size_t At(size_t, unsigned s) const { return fills_[s]; }
  void EndBlock(size_t) {}
  uint64_t Sum(size_t, uint64_t) const { return sum_; }

 private:
  static __m128i BroadcastLast(__m128i v) {
    v = _mm_unpackhi_epi8(v, v);
    v = _mm_unpackhi_epi16(v, v);
    return _mm_shuffle_epi32(v, 0xFF);
  }

  size_t n_;
  uint32_t sum_ = 0;  // the fills of the block's runs
  uint8_t sinceAtStart_ = 0;  // modulo 256, which is enough modulo n
  __m128i blank_ = _mm_setzero_si128();
  __m128i brk_ = _mm_setzero_si128();
  uint8_t fills_[BLOCK] = {};
};
#endif

// The length of CollapseBlanks' result: every blank goes, every run brings
// its fill. Counted in 64 bits: on a 32-bit system a text of a few MiB with
// wide steps could pass size_t.
template <typename Fills>
uint64_t CollapsedLength(const char* text, size_t length, Fills fills) {
  uint64_t blanks = 0;
  uint64_t filled = 0;
  uint64_t blankBefore = 0;
  ForEachBlankBlock(text, length, [&](size_t offset, const char* block, const BlankMasks& m) {
    const uint64_t shifted = m.blank << 1 | blankBefore;
    blankBefore = m.blank >> 63;
    blanks += BitCount(m.blank);
    fills.Block(offset, block, m, shifted);
    filled += fills.Sum(offset, m.blank & ~shifted);
    fills.EndBlock(offset);
  });
  return length - blanks + filled;
}

// The fill of a step of one character (n == 1, either fill): every run
// becomes its first blank, turned into the fill character. That is a pure
// compaction: the block goes out with its blanks filled, less the blanks
// that follow a blank. Most runs in text are single blanks, so a block goes
// out in a few pieces, each one fixed 64-byte store of filled bytes that the
// next piece partly overwrites. The pieces are filled from the text itself,
// not from a filled copy of the block: reading back bytes just stored at
// another offset stalls on store forwarding.
void CompactRuns(const char* text, size_t length, char fill, char* out, size_t size) {
  char* const outEnd = out + size;
  const char* const inEnd = text + length + 1;
  uint64_t blankBefore = 0;
  // `count` bytes of the text at `from`, filled.
  const auto put = [&](const char* from, size_t count) {
    if (inEnd - from >= static_cast<ptrdiff_t>(BLOCK) && outEnd - out >= static_cast<ptrdiff_t>(BLOCK)) {
      StoreFilled(from, out, fill);
    } else {
      for (size_t i = 0; i < count; ++i) out[i] = from[i] == SPACE || from[i] == TAB ? fill : from[i];
    }
    out += count;
  };
  ForEachBlankBlock(text, length, [&](size_t offset, const char*, const BlankMasks& m) {
    uint64_t dropped = m.blank & (m.blank << 1 | blankBefore);
    blankBefore = m.blank >> 63;
    const size_t valid = length - offset < BLOCK ? length - offset : BLOCK;
    const char* block = text + offset;
    size_t from = 0;
    while (dropped != 0) {
      const unsigned d = LowestBit(dropped);
      put(block + from, d - from);
      from = FirstClear(dropped, d);
      dropped = from < BLOCK ? dropped >> from << from : 0;
    }
    put(block + from, valid - from);
  });
  *out = 0;
}

// Every other step: each run is replaced by its fill in the writer's wide
// copies.
template <typename Fills>
class RunFiller {
 public:
  RunFiller(const char* text, size_t length, const Fills& fills, const Unit& unit, char* out, size_t size)
      : text_(text), length_(length), fills_(fills), unit_(unit), w_(text, length, out, size) {}

  void Run() {
    const bool fastUnit = unit_.length <= Writer::WIDE;
    const size_t mostFills = BLOCK / 2 * unit_.length;
    ForEachBlankBlock(text_, length_, [&](size_t offset, const char* block, const BlankMasks& m) {
      // A block writes the bytes not yet written up to its end, at most, and
      // at most one fill per two bytes; reading WIDE bytes at any piece of it
      // stays in the text.
      const size_t most = offset + BLOCK - from_ + mostFills;
      if (fastUnit && offset + BLOCK + Writer::WIDE <= length_ && w_.Fits(most)) {
        Block<true>(offset, block, m);
      } else {
        Block<false>(offset, block, m);
      }
    });
    // A run at the very end leaves `from_` past the text's last byte.
    if (from_ < length_) w_.Copy(text_ + from_, length_ - from_);
    w_.Finish();
  }

 private:
  // The state lives in locals during a block: the result's bytes are
  // written through char pointers, which may alias any member, so members
  // would be stored and reloaded around every write.
  template <bool FAST>
  void Block(size_t offset, const char* block, const BlankMasks& m) {
    const uint64_t shifted = m.blank << 1 | blankBefore_;
    size_t from = from_;
    // A run from the block before ends in this block (or runs through it).
    if (blankBefore_ != 0) from = offset + FirstClear(m.blank, 0);
    blankBefore_ = m.blank >> 63;
    fills_.Block(offset, block, m, shifted);
    Writer w = w_;
    const char* const text = text_;
    // A copy of the unit's padded form that no write can alias stays in
    // registers.
    char padded[Writer::WIDE];
    memcpy(padded, unit_.padded, Writer::WIDE);
    for (uint64_t starts = m.blank & ~shifted; starts != 0; starts &= starts - 1) {
      const unsigned s = LowestBit(starts);
      const size_t fill = fills_.At(offset, s);
      if (FAST) {
        w.FastCopy(text + from, offset + s - from);
        w.FastUnit(padded, fill);
      } else {
        w.Copy(text + from, offset + s - from);
        w.Unit(unit_.text, padded, fill);
      }
      from = offset + FirstClear(m.blank, s);
    }
    fills_.EndBlock(offset);
    w_ = w;
    from_ = from;
  }

  const char* text_;
  size_t length_;
  Fills fills_;
  const Unit& unit_;
  Writer w_;
  size_t from_ = 0;  // the first byte not yet written
  uint64_t blankBefore_ = 0;
};

// Counts, allocates and fills with the fills of one kind.
template <typename Fills>
char* Collapse(char* text, size_t length, char fillChar, size_t n, const Fills& fills) {
  const uint64_t total = CollapsedLength(text, length, fills);
  if (total >= MAX_RESULT_SIZE) return text;
  size_t size = 0;
  char* result = AllocateResult(static_cast<size_t>(total), 0, 0, &size);
  if (result == nullptr) return text;
  if (n == 1) {
    CompactRuns(text, length, fillChar, result, size);
  } else {
    char fill[MAX_TAB_SIZE];
    memset(fill, fillChar, n);
    const Unit unit(fill, n);
    RunFiller<Fills>(text, length, fills, unit, result, size).Run();
  }
  free(text);
  return result;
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
      w.CopyLine(text + from, tab - from);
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
  const size_t length = strlen(text);
  // A step of one space fills like a step of one tab: one per run.
  if (fillChar == TAB || n == 1) return Collapse(text, length, fillChar, n, StepFills(n));
#if defined(__SSE2__)
  if (LaneFills::Fits(n)) return Collapse(text, length, fillChar, n, LaneFills(n));
#endif
  return Collapse(text, length, fillChar, n, AnchorFills(n));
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
        w.CopyLine(text + from, crAt - from);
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
