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

enum class Case { Upper, Lower, Invert, Capitalize };

// The characters of [p, end) one by one. `afterLetter` carries Capitalize's
// word state in and out.
template <Case CASE, typename Chars>
void ChangeUnits(const Chars& chars, typename Chars::Unit* p, const typename Chars::Unit* end, bool& afterLetter) {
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

template <Case CASE>
void ChangeRun(char* p, size_t length, bool& afterLetter, [[maybe_unused]] bool roomAfter) {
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

bool ChangeAsciiRun(CaseChange change, char* run, size_t length, bool& afterLetter, bool roomAfter) {
  using transform::ChangeRun;
  // Asked once: the table does not change while the process runs.
  static const bool asciiCaseOnly = plat::WideCharTable().asciiCaseOnly;
  if (!asciiCaseOnly) return false;
  switch (change) {
    case CaseChange::UPPER: ChangeRun<transform::Case::Upper>(run, length, afterLetter, roomAfter); break;
    case CaseChange::LOWER: ChangeRun<transform::Case::Lower>(run, length, afterLetter, roomAfter); break;
    case CaseChange::INVERT: ChangeRun<transform::Case::Invert>(run, length, afterLetter, roomAfter); break;
    case CaseChange::CAPITALIZE: ChangeRun<transform::Case::Capitalize>(run, length, afterLetter, roomAfter); break;
  }
  return true;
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
