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
};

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
};

enum class Case { Upper, Lower, Invert, Capitalize };

// The characters of [p, end) one by one. `afterLetter` carries Capitalize's
// word state in and out.
template <Case CASE, typename Chars>
void ChangeUnits(const Chars& chars, typename Chars::Unit* p, const typename Chars::Unit* end, bool& afterLetter) {
  while (p < end) {
    const size_t n = chars.Step(p, end);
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
  if (chars.Lanes() && CASE == Case::Capitalize) {
    __m128i letters = LetterLanes(afterLetter);
    for (; i + 16 <= length; i += 16) {
      if (Ascii16(text + i)) {
        CapitalizeAscii16(text + i, letters);
      } else {
        afterLetter = EndsInLetter(letters);
        ChangeUnits<CASE>(chars, p + i, p + i + 16, afterLetter);
        letters = LetterLanes(afterLetter);
      }
    }
    afterLetter = EndsInLetter(letters);
  } else if (chars.Lanes()) {
    constexpr AsciiCase ASCII = CASE == Case::Upper ? AsciiCase::Upper : CASE == Case::Lower ? AsciiCase::Lower : AsciiCase::Invert;
    for (; i + 16 <= length; i += 16) {
      if (Ascii16(text + i)) {
        ChangeAscii16<ASCII>(text + i);
      } else {
        ChangeUnits<CASE>(chars, p + i, p + i + 16, afterLetter);
      }
    }
  }
#endif
  ChangeUnits<CASE>(chars, p + i, p + length, afterLetter);
}

}  // namespace
}  // namespace transform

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
