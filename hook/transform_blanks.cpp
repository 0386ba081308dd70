// CollapseBlanks: every run of spaces and tabs becomes one tab step. One walk
// over the runs finds each run's fill; it runs twice, once to count the
// result's length and once to write it, except that the count of the usual
// space fill (a power-of-two step) is summed over whole blocks.
#include <cstdlib>

#include "hook/transform_text.h"
#include "hook/transforms.h"

namespace transform {
namespace {

// Bits 0 to `bit` of a mask.
inline Mask UpTo(unsigned bit) { return ~Mask{0} >> (BLOCK - 1 - bit); }

// For each bit j of a place in a block, the places that have it.
constexpr Mask PlaceBits(unsigned j) {
  Mask m = 0;
  for (unsigned p = 0; p < BLOCK; ++p)
    if (((p >> j) & 1) != 0) m |= Mask{1} << p;
  return m;
}
constexpr Mask PLACE_BITS[] = {PlaceBits(0), PlaceBits(1), PlaceBits(2), PlaceBits(3), PlaceBits(4), PlaceBits(5)};

// n - (since mod n): a mask for the usual power-of-two steps; otherwise the
// characters since the anchor are mostly fewer than n, which needs no
// division.
inline size_t SpaceFill(size_t since, size_t n, bool powerOfTwo) {
  if (powerOfTwo) return n - (since & (n - 1));
  return n - (since < n ? since : since % n);
}

// The sum over the runs that start at `starts` of (s - a) mod n, s a run's
// start and a its anchor (the last of `anchors` at or before it, or the
// anchor before the block, of residue `carried`), for a power-of-two step n
// of 2^bits no wider than a block: the counting pass for space fill without
// a step per run. Blocks begin at multiples of n, so a position's residue is
// the low bits of its place in the block. Bit plane j of the anchor residue
// that each position sees is filled up from the anchors whose residue has
// bit j to the next anchor whose residue has not; the residues of s - a are
// then taken plane by plane, as a subtraction with a borrow, and counted.
inline uint64_t RunResidues(Mask starts, Mask anchors, size_t carried, unsigned bits) {
  // Without an anchor of its own, the first position sees the one before.
  const Mask virtualAnchor = ~anchors & 1;
  const Mask all = anchors | virtualAnchor;
  uint64_t sum = 0;
  Mask borrow = 0;
  for (unsigned j = 0; j < bits; ++j) {
    const Mask place = PLACE_BITS[j];
    const Mask ones = (anchors & place) | (((carried >> j) & 1) != 0 ? virtualAnchor : 0);
    const Mask zeros = all & ~ones;
    const Mask seen = ((zeros - ones) | ones) & ~zeros;
    const Mask difference = place ^ seen ^ borrow;
    borrow = (~place & (seen | borrow)) | (seen & borrow);
    sum += uint64_t{BitCount(starts & difference)} << j;
  }
  return sum;
}

// With tab fill every run becomes n tabs. With space fill a run becomes
// n - (col mod n) spaces. The column after a run is a multiple of n and the
// column after a line break is 0, so col mod n at a run is that of the
// characters since its anchor: the end of the run before or the start of the
// line, whichever came last (the start of the text for the first). Anchors
// are thus the bits of `runEnds | breaks << 1`, found per run with one mask
// and one bit scan; no output column is kept.
//
// One walk for both passes: without WRITE it returns the result's length,
// with WRITE it writes the result into `out`. Its state lives in locals that
// no store of the result can alias, so that it stays in registers.
template <bool WRITE, typename C>
uint64_t WalkRuns(const C* text, size_t length, int fillChar, size_t n, const Unit<C>& unit, C* out, size_t size) {
  const bool tabs = fillChar == TAB;
  const bool powerOfTwo = (n & (n - 1)) == 0;
  // The counting pass for space fill of a power-of-two step sums residues
  // (RunResidues) instead of walking the runs.
  const bool summed = !WRITE && !tabs && powerOfTwo && n <= BLOCK;
  const unsigned bits = static_cast<unsigned>(LowestBit(static_cast<Mask>(n)));
  // Away from the ends of the text and the result, a block's pieces and
  // fills go out in fixed copies without checks. A block has at most one
  // run for every two of its characters.
  const bool fastUnit = n <= Unit<C>::WIDE;
  const size_t mostFills = BLOCK / 2 * n;
  Writer<C> w(text, length, out, size);
  uint64_t total = length;
  Mask blankBefore = 0;
  Mask breakBefore = 0;
  size_t lastAnchor = 0;
  size_t from = 0;  // the first character not yet written
  for (size_t offset = 0; offset < length; offset += BLOCK) {
    const Masks m = BlockMasks<SPACE, TAB, CR, LF>(text, length, offset);
    const Mask blank = m.a;
    const Mask shifted = blank << 1 | blankBefore;
    const Mask starts = blank & ~shifted;
    const Mask anchors = tabs ? 0 : (~blank & shifted) | m.b << 1 | breakBefore;
    blankBefore = Last(blank);
    breakBefore = Last(m.b);
    if (!WRITE) {
      total -= BitCount(blank);
      if (tabs) {
        total += uint64_t{BitCount(starts)} * n;
        continue;
      }
      if (summed) {
        total += uint64_t{BitCount(starts)} * n - RunResidues(starts, anchors, lastAnchor, bits);
        if (anchors != 0) lastAnchor = offset + HighestBit(anchors);
        continue;
      }
    }
    // A run from the block before ends in this block (or runs through it).
    if (WRITE && (shifted & 1) != 0) from = offset + FirstClear(blank, 0);
    const bool fast = WRITE && fastUnit && w.Fits(text + from, text + offset + BLOCK, mostFills);
    for (Mask left = starts; left != 0; left &= left - 1) {
      const unsigned s = LowestBit(left);
      size_t fill = n;
      if (!tabs) {
        const Mask before = anchors & UpTo(s);
        const size_t anchor = before != 0 ? offset + HighestBit(before) : lastAnchor;
        fill = SpaceFill(offset + s - anchor, n, powerOfTwo);
      }
      if (!WRITE) {
        total += fill;
      } else if (fast) {
        w.FastCopy(text + from, offset + s - from);
        w.FastPut(unit, fill);
        from = offset + FirstClear(blank, s);
      } else {
        w.Copy(text + from, offset + s - from);
        w.Put(unit, fill);
        from = offset + FirstClear(blank, s);
      }
    }
    if (anchors != 0) lastAnchor = offset + HighestBit(anchors);
  }
  if (WRITE) {
    // A run at the very end leaves `from` past the text's last character.
    if (from < length) w.Copy(text + from, length - from);
    w.Finish();
  }
  return total;
}

// The fill of a step of one character (n == 1, either fill): every run
// becomes its first blank, turned into the fill character. That is a pure
// compaction: each block goes out with its blanks filled, less the blanks
// that follow a blank. Most runs in text are single blanks, so a block goes
// out in a few pieces, each one fixed store of a filled block that the next
// piece partly overwrites. Returns the result's length without WRITE.
template <bool WRITE, typename C>
uint64_t CompactRuns(const C* text, size_t length, int fill, C* out, size_t size) {
  C* o = out;
  C* const outEnd = out + size;
  const C* const inEnd = text + length + 1;
  uint64_t total = length;
  Mask blankBefore = 0;
  for (size_t offset = 0; offset < length; offset += BLOCK) {
    const Mask blank = BlockMasks<SPACE, TAB, CR, LF>(text, length, offset).a;
    Mask dropped = blank & (blank << 1 | blankBefore);
    blankBefore = Last(blank);
    if (!WRITE) {
      total -= BitCount(dropped);
      continue;
    }
    const size_t valid = length - offset < BLOCK ? length - offset : BLOCK;
    const C* block = text + offset;
    unsigned from = 0;
    for (;;) {
      const unsigned to = dropped != 0 ? LowestBit(dropped) : static_cast<unsigned>(valid);
      const C* piece = block + from;
      const size_t count = to - from;
      if (!WHOLE_FILLED_BLOCKS ||
          (inEnd - piece >= static_cast<ptrdiff_t>(BLOCK) && outEnd - o >= static_cast<ptrdiff_t>(BLOCK))) {
        StoreFilled(piece, o, fill, count);
      } else {
        for (size_t i = 0; i < count; ++i) o[i] = piece[i] == SPACE || piece[i] == TAB ? static_cast<C>(fill) : piece[i];
      }
      o += count;
      if (dropped == 0) break;
      from = FirstClear(dropped, to);
      dropped = from < BLOCK ? dropped >> from << from : 0;
      if (from >= valid) break;
    }
  }
  if (WRITE) *o = 0;
  return total;
}

template <typename C>
C* Collapse(C* text, int tabSize) {
  if (ShorterThanTwo(text) || tabSize == 0) return text;
  int fillChar = 0;
  size_t n = 0;
  if (!IndentUnit(tabSize, &fillChar, &n)) return text;
  const size_t length = Length(text);
  const Fill<C> fill(fillChar, n);
  const Unit<C> unit(fill.chars, n);
  // In 64 bits: on a 32-bit system a text of a few MiB with wide steps could
  // pass size_t.
  const uint64_t total = n == 1 ? CompactRuns<false>(text, length, fillChar, static_cast<C*>(nullptr), 0)
                                : WalkRuns<false>(text, length, fillChar, n, unit, static_cast<C*>(nullptr), 0);
  if (total >= MAX_RESULT_SIZE / sizeof(C)) return text;
  size_t size = 0;
  C* result = AllocateResult<C>(static_cast<size_t>(total), 0, 0, &size);
  if (result == nullptr) return text;
  if (n == 1) {
    CompactRuns<true>(text, length, fillChar, result, size);
  } else {
    WalkRuns<true>(text, length, fillChar, n, unit, result, size);
  }
  free(text);
  return result;
}

}  // namespace
}  // namespace transform

char* CollapseBlanks(char* text, int tabSize) { return transform::Collapse(text, tabSize); }
char16_t* CollapseBlanks(char16_t* text, int tabSize) { return transform::Collapse(text, tabSize); }
