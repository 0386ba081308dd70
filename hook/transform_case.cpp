// The case transforms, in place: upper, lower and inverted case, and
// capitalised words. Letters and their cases come from the system's tables
// (platform/ansi.h for ANSI text, platform/wide_case.h for UTF-16); runs of
// plain ASCII change in lanes where the table's ASCII half is plain ASCII.
#include "hook/transform_text.h"
#include "hook/transforms.h"
#include "platform/ansi.h"
#include "platform/wide_case.h"

namespace transform {
namespace {

// One character set's letters and cases, seen through its table.
struct AnsiChars {
  using Unit = uint8_t;
  const plat::AnsiTable& t = plat::AnsiCharTable();

  // Lanes only for a single-byte code page: in a double-byte one a trail
  // byte may read as an ASCII letter.
  bool Lanes() const { return t.asciiCaseOnly && !t.doubleByte; }
  // 2 for a lead byte with its trail byte before `end`: one character, no
  // letter, never changed.
  size_t Step(const Unit* p, const Unit* end) const { return (t.kind[*p] & plat::ANSI_LEAD) != 0 && p + 1 < end ? 2 : 1; }
  bool IsAlpha(Unit c) const { return (t.kind[c] & plat::ANSI_ALPHA) != 0; }
  bool IsLower(Unit c) const { return (t.kind[c] & plat::ANSI_LOWER) != 0; }
  Unit Upper(Unit c) const { return t.upper[c]; }
  Unit Lower(Unit c) const { return t.lower[c]; }
  // The other case of a letter, every other byte itself: one look-up.
  Unit Inverted(Unit c) const { return t.inverted[c]; }
};

#if defined(CORVELLA_TRANSFORM_SSE2)
// 16 characters of which those in `high` are not ASCII: the ASCII ones in
// lanes, which take every other character for a non-letter, then the others
// one by one from the table, in order. A letter among them joins the word of
// the letter before it, and the ASCII letter after it joins its word.
template <Case CASE, typename Chars, typename C>
void ChangeMixed(const Chars& chars, C* p, unsigned high, __m128i& letters) {
  using Unit = typename Chars::Unit;
  C original[16];
  memcpy(original, p, sizeof original);
  const bool letterBefore = EndsInLetter(letters);
  ChangeAscii<CASE>(p, letters);
  const unsigned asciiLetters = static_cast<unsigned>(_mm_movemask_epi8(letters));
  unsigned highLetters = 0;
  for (unsigned rest = high; rest != 0; rest &= rest - 1) {
    const unsigned i = LowestBit(static_cast<uint32_t>(rest));
    auto* u = reinterpret_cast<Unit*>(p + i);
    *u = static_cast<Unit>(original[i]);
    bool afterLetter = i == 0 ? letterBefore : (((asciiLetters | highLetters) >> (i - 1)) & 1) != 0;
    ChangeUnits<CASE>(chars, u, u + 1, afterLetter);
    if (CASE != Case::Capitalize || !chars.IsAlpha(static_cast<Unit>(original[i]))) continue;
    highLetters |= 1u << i;
    if (i + 1 < 16 && ((asciiLetters >> (i + 1)) & 1) != 0) p[i + 1] = static_cast<C>(p[i + 1] | CASE_BIT);
  }
  if ((highLetters & 0x8000) != 0) letters = LetterLanes(true);
}
#endif

template <Case CASE, typename Chars, typename C>
void Change(C* text) {
  if (text == nullptr) return;
  const Chars chars;
  using Unit = typename Chars::Unit;
  auto* p = reinterpret_cast<Unit*>(text);
  const size_t length = Length(text);
  bool afterLetter = false;
  size_t i = 0;
#if defined(CORVELLA_TRANSFORM_SSE2)
  if (chars.Lanes()) {
    __m128i letters = LetterLanes(afterLetter);
    for (; i + 16 <= length; i += 16) {
      const unsigned high = HighLanes16(text + i);
      if (high == 0) {
        ChangeAscii<CASE>(text + i, letters);
      } else if (high == 0xFFFF) {
        afterLetter = EndsInLetter(letters);
        ChangeUnits<CASE>(chars, p + i, p + i + 16, afterLetter);
        letters = LetterLanes(afterLetter);
      } else {
        ChangeMixed<CASE>(chars, text + i, high, letters);
      }
    }
    afterLetter = EndsInLetter(letters);
  }
#endif
  ChangeUnits<CASE>(chars, p + i, p + length, afterLetter);
}

template <Case CASE>
char16_t ChangeUnit(char16_t c, bool& afterLetter) {
  // One view of the table for every call: rich text comes unit by unit.
  static const WideChars chars;
  ChangeUnits<CASE>(chars, &c, &c + 1, afterLetter);
  return c;
}

}  // namespace
}  // namespace transform

char16_t ChangeCaseUnit(CaseChange change, char16_t c, bool& afterLetter) {
  using transform::ChangeUnit;
  switch (change) {
    case CaseChange::UPPER: return ChangeUnit<transform::Case::Upper>(c, afterLetter);
    case CaseChange::LOWER: return ChangeUnit<transform::Case::Lower>(c, afterLetter);
    case CaseChange::INVERT: return ChangeUnit<transform::Case::Invert>(c, afterLetter);
    case CaseChange::CAPITALIZE: return ChangeUnit<transform::Case::Capitalize>(c, afterLetter);
  }
  return c;
}

using transform::AnsiChars;
using transform::Case;
using transform::Change;
using transform::WideChars;

// In a double-byte code page the system's whole-string functions, which also
// change double-byte letters; the byte tables cannot. In a single-byte one
// they change every byte on its own, as the tables hold it (asked of the same
// functions), and the tables are many times faster.
void UpperCase(char* text) {
  if (text != nullptr && plat::AnsiCharTable().doubleByte) {
    plat::AnsiUpperInPlace(text);
  } else {
    Change<Case::Upper, AnsiChars>(text);
  }
}
void LowerCase(char* text) {
  if (text != nullptr && plat::AnsiCharTable().doubleByte) {
    plat::AnsiLowerInPlace(text);
  } else {
    Change<Case::Lower, AnsiChars>(text);
  }
}
void InvertCase(char* text) { Change<Case::Invert, AnsiChars>(text); }
void Capitalize(char* text) { Change<Case::Capitalize, AnsiChars>(text); }

void UpperCase(char16_t* text) { Change<Case::Upper, WideChars>(text); }
void LowerCase(char16_t* text) { Change<Case::Lower, WideChars>(text); }
void InvertCase(char16_t* text) { Change<Case::Invert, WideChars>(text); }
void Capitalize(char16_t* text) { Change<Case::Capitalize, WideChars>(text); }
