// The line transforms: an indent or an affix in front of every line, an
// affix behind every line, one tab less in front of every line. Each counts
// its line breaks first, allocates once at the final size and fills the
// result in one pass, for ANSI and UTF-16 text alike.
#include <cstdlib>

#include "hook/transform_text.h"
#include "hook/transforms.h"

namespace transform {
namespace {

// Every tab that directly follows an LF. `lf` carries the last LF of the
// block before.
inline Mask TabsAfterLf(const Masks& m, Mask& lf) {
  const Mask tabs = m.b & (m.a << 1 | lf);
  lf = Last(m.a);
  return tabs;
}

template <typename C>
size_t CountCrLf(const C* text, size_t length) {
  return CountPairs<CR, LF>(text, length);
}

// Writes the text with `unit` put in at every `cut`: the LF of a CR LF pair
// plus `after` (1: after the pair, -1: before it). Away from the ends of the
// text and the result, a block's pieces go out in fixed copies without
// checks.
template <typename C>
void WriteAtPairs(const C* text, size_t length, const Unit<C>& unit, int after, C* out, size_t size, bool first) {
  // The state lives in locals, which no store of the result can alias.
  Writer<C> w(text, length, out, size);
  size_t from = 0;
  Mask cr = 0;
  if (first) w.Put(unit);
  const bool fastUnit = unit.length <= Unit<C>::WIDE;
  const size_t mostUnits = BLOCK / 2 * unit.length;
  for (size_t offset = 0; offset < length; offset += BLOCK) {
    Mask pairs = CrLfPairs(BlockMasks<LF, LF, CR, CR>(text, length, offset), cr);
    if (pairs == 0) continue;
    if (fastUnit && w.Fits(text + from, text + offset + BLOCK, mostUnits)) {
      for (; pairs != 0; pairs &= pairs - 1) {
        const size_t cut = offset + LowestBit(pairs) + after;
        w.FastCopyLine(text + from, cut - from);
        w.FastPut(unit, unit.length);
        from = cut;
      }
    } else {
      for (; pairs != 0; pairs &= pairs - 1) {
        const size_t cut = offset + LowestBit(pairs) + after;
        w.CopyLine(text + from, cut - from);
        w.Put(unit);
        from = cut;
      }
    }
  }
  w.Copy(text + from, length - from);
  w.Finish();
}

// `unit` at the start of the text and after every CR LF pair: the common fill
// of IndentLines and of AffixLines in front.
template <typename C>
void WriteInFront(const C* text, size_t length, const Unit<C>& unit, C* out, size_t size) {
  WriteAtPairs(text, length, unit, 1, out, size, true);
}

// `unit` between the last character of every line and its CR LF.
template <typename C>
void WriteBehind(const C* text, size_t length, const Unit<C>& unit, C* out, size_t size) {
  WriteAtPairs(text, length, unit, -1, out, size, false);
}

template <typename C>
C* Indent(C* text, int tabSize) {
  if (ShorterThanTwo(text)) return text;
  int fillChar = 0;
  size_t n = 0;
  if (!IndentUnit(tabSize, &fillChar, &n)) return text;
  const size_t length = Length(text);
  size_t size = 0;
  C* result = AllocateResult<C>(length, n, CountCrLf(text, length) + 1, &size);
  if (result == nullptr) return text;
  const Fill<C> fill(fillChar, n);
  WriteInFront(text, length, Unit<C>(fill.chars, n), result, size);
  free(text);
  return result;
}

template <typename C>
C* Outdent(C* text) {
  if (ShorterThanTwo(text)) return text;
  const size_t length = Length(text);
  const size_t dropped = (text[0] == TAB ? 1 : 0) + CountPairs<LF, TAB>(text, length);
  size_t size = 0;
  C* result = AllocateResult<C>(length - dropped, 0, 0, &size);
  if (result == nullptr) return text;
  Writer<C> w(text, length, result, size);
  size_t from = 0;
  // The first character counts as following an LF.
  Mask lf = 1;
  for (size_t offset = 0; offset < length; offset += BLOCK) {
    Mask tabs = TabsAfterLf(BlockMasks<LF, LF, TAB, TAB>(text, length, offset), lf);
    if (tabs == 0) continue;
    if (w.Fits(text + from, text + offset + BLOCK, 0)) {
      for (; tabs != 0; tabs &= tabs - 1) {
        const size_t tab = offset + LowestBit(tabs);
        w.FastCopyLine(text + from, tab - from);
        from = tab + 1;
      }
    } else {
      for (; tabs != 0; tabs &= tabs - 1) {
        const size_t tab = offset + LowestBit(tabs);
        w.CopyLine(text + from, tab - from);
        from = tab + 1;
      }
    }
  }
  w.Copy(text + from, length - from);
  w.Finish();
  free(text);
  return result;
}

template <typename C>
C* Affix(C* text, const C* affix, bool behind) {
  if (ShorterThanTwo(text)) return text;
  const size_t length = Length(text);
  const Unit<C> unit(affix, Length(affix));
  const size_t pairs = CountCrLf(text, length);
  // Behind, the text after the last pair gets none: exactly `pairs` copies.
  size_t size = 0;
  C* result = AllocateResult<C>(length, unit.length, behind ? pairs : pairs + 1, &size);
  if (result == nullptr) return text;
  if (behind) {
    WriteBehind(text, length, unit, result, size);
  } else {
    WriteInFront(text, length, unit, result, size);
  }
  free(text);
  return result;
}

}  // namespace
}  // namespace transform

bool TransformResultSize(size_t length, size_t unit, size_t copies, size_t charSize, size_t* bytes) {
  size_t chars = 0;
  size_t total = 0;
  if (__builtin_mul_overflow(unit, copies, &chars)) return false;
  if (__builtin_add_overflow(length, chars, &chars)) return false;
  if (__builtin_add_overflow(chars, size_t{1}, &chars)) return false;
  if (__builtin_mul_overflow(chars, charSize, &total)) return false;
  if (total > MAX_RESULT_SIZE) return false;
  *bytes = total;
  return true;
}

char* IndentLines(char* text, int tabSize) { return transform::Indent(text, tabSize); }
char16_t* IndentLines(char16_t* text, int tabSize) { return transform::Indent(text, tabSize); }
char* OutdentLines(char* text) { return transform::Outdent(text); }
char16_t* OutdentLines(char16_t* text) { return transform::Outdent(text); }
char* AffixLines(char* text, const char* affix, bool behind) { return transform::Affix(text, affix, behind); }
char16_t* AffixLines(char16_t* text, const char16_t* affix, bool behind) {
  return transform::Affix(text, affix, behind);
}
