// CollapseBlanks: every run of spaces and tabs becomes one tab step. One walk
// over the runs finds each run's fill; it runs twice, once to count the
// result's length and once to write it.
#include <cstdlib>

#include "hook/transform_text.h"
#include "hook/transforms.h"

namespace transform {
namespace {

// Bits 0 to `bit` of a mask.
inline Mask UpTo(unsigned bit) { return ~Mask{0} >> (BLOCK - 1 - bit); }

// n - (since mod n): a mask for the usual power-of-two steps; otherwise the
// characters since the anchor are mostly fewer than n, which needs no
// division.
inline size_t SpaceFill(size_t since, size_t n, bool powerOfTwo) {
  if (powerOfTwo) return n - (since & (n - 1));
  return n - (since < n ? since : since % n);
}

// Calls run(start, end, fill) for every run of blanks in order: the run is
// [start, end) and becomes `fill` fill characters.
//
// With tab fill every run becomes n tabs. With space fill a run becomes
// n - (col mod n) spaces. The column after a run is a multiple of n and the
// column after a line break is 0, so col mod n at a run is that of the
// characters since its anchor: the end of the run before or the start of the
// line, whichever came last (the start of the text for the first). Anchors
// are thus the bits of `runEnds | breaks << 1`, found per run with one mask
// and one bit scan; no output column is kept.
template <typename C, typename Run>
void ForEachRun(const C* text, size_t length, int fillChar, size_t n, Run run) {
  const bool tabs = fillChar == TAB;
  const bool powerOfTwo = (n & (n - 1)) == 0;
  Mask blankBefore = 0;
  Mask breakBefore = 0;
  size_t lastAnchor = 0;
  // A run that reaches the end of its block, waiting for its end.
  bool open = false;
  size_t openStart = 0;
  size_t openFill = 0;
  ForEachBlock<SPACE, TAB, CR, LF>(text, length, [&](size_t offset, const Masks& m) {
    const Mask blank = m.a;
    const Mask brk = m.b;
    const Mask shifted = blank << 1 | blankBefore;
    if (open) {
      const unsigned e = FirstClear(blank, 0);
      if (e < BLOCK) {
        run(openStart, offset + e, openFill);
        open = false;
      }
    }
    const Mask anchors = tabs ? 0 : (~blank & shifted) | brk << 1 | breakBefore;
    for (Mask starts = blank & ~shifted; starts != 0; starts &= starts - 1) {
      const unsigned s = LowestBit(starts);
      size_t fill = n;
      if (!tabs) {
        const Mask before = anchors & UpTo(s);
        const size_t anchor = before != 0 ? offset + HighestBit(before) : lastAnchor;
        fill = SpaceFill(offset + s - anchor, n, powerOfTwo);
      }
      const unsigned e = FirstClear(blank, s);
      if (e < BLOCK) {
        run(offset + s, offset + e, fill);
      } else {
        open = true;
        openStart = offset + s;
        openFill = fill;
      }
    }
    if (anchors != 0) lastAnchor = offset + HighestBit(anchors);
    blankBefore = Last(blank);
    breakBefore = Last(brk);
  });
  if (open) run(openStart, length, openFill);
}

template <typename C>
C* Collapse(C* text, int tabSize) {
  if (ShorterThanTwo(text) || tabSize == 0) return text;
  int fillChar = 0;
  size_t n = 0;
  if (!IndentUnit(tabSize, &fillChar, &n)) return text;
  const size_t length = Length(text);
  // In 64 bits: on a 32-bit system a text of a few MiB with wide steps could
  // pass size_t.
  uint64_t removed = 0;
  uint64_t added = 0;
  ForEachRun(text, length, fillChar, n, [&](size_t start, size_t end, size_t fill) {
    removed += end - start;
    added += fill;
  });
  const uint64_t total = length - removed + added;
  if (total >= MAX_RESULT_SIZE / sizeof(C)) return text;
  size_t size = 0;
  C* result = AllocateResult<C>(static_cast<size_t>(total), 0, 0, &size);
  if (result == nullptr) return text;
  const Fill<C> fill(fillChar, n);
  const Unit<C> unit(fill.chars, n);
  Writer<C> w(text, length, result, size);
  size_t from = 0;
  ForEachRun(text, length, fillChar, n, [&](size_t start, size_t end, size_t count) {
    w.Copy(text + from, start - from);
    w.Put(unit, count);
    from = end;
  });
  w.Copy(text + from, length - from);
  w.Finish();
  free(text);
  return result;
}

}  // namespace
}  // namespace transform

char* CollapseBlanks(char* text, int tabSize) { return transform::Collapse(text, tabSize); }
char16_t* CollapseBlanks(char16_t* text, int tabSize) { return transform::Collapse(text, tabSize); }
