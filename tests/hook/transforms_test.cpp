// The text transforms for both character types: golden cases, ownership and
// allocation failure, oversized results, the double-byte code page, Unicode
// scripts and surrogate pairs, and whole texts against plain reference
// versions written straight from the rules.
#include "hook/transforms.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hook/heap.h"
#include "platform/ansi.h"
#include "platform/sim/ansi.h"
#include "platform/sim/codepage.h"
#include "platform/wide_case.h"
#include "tests/support/transform_reference.h"

namespace {

enum class Op { Upper, Lower, Invert, Capitalize, Indent, Outdent, Collapse, AffixFront, AffixBehind };

const char* OpName(Op op) {
  switch (op) {
    case Op::Upper: return "UpperCase";
    case Op::Lower: return "LowerCase";
    case Op::Invert: return "InvertCase";
    case Op::Capitalize: return "Capitalize";
    case Op::Indent: return "IndentLines";
    case Op::Outdent: return "OutdentLines";
    case Op::Collapse: return "CollapseBlanks";
    case Op::AffixFront: return "AffixLines in front";
    case Op::AffixBehind: return "AffixLines behind";
  }
  return "?";
}

template <typename C>
using Text = std::basic_string<C>;

// A text written in code page 1252 as each width holds it: the bytes
// themselves, or the characters that the code page gives them.
template <typename C>
Text<C> From1252(const std::string& s) {
  Text<C> out;
  for (char c : s) out += static_cast<C>(sim::Cp1252Character(static_cast<unsigned char>(c)));
  return out;
}
template <>
std::string From1252<char>(const std::string& s) {
  return s;
}

template <typename C>
C* HeapCopy(const Text<C>& s) {
  auto* p = static_cast<C*>(malloc((s.size() + 1) * sizeof(C)));
  memcpy(p, s.c_str(), (s.size() + 1) * sizeof(C));
  return p;
}

// Runs one transform on a heap copy of `input` and returns what the caller
// would hold afterwards; frees it as the caller would (exactly the returned
// pointer), so that the sanitizers see a double free or a leak.
template <typename C>
struct Outcome {
  Text<C> text;
  bool sameBlock;
};

template <typename C>
Outcome<C> Apply(Op op, const Text<C>& input, int tabSize, const Text<C>& affix) {
  C* in = HeapCopy(input);
  C* out = in;
  switch (op) {
    case Op::Upper: UpperCase(in); break;
    case Op::Lower: LowerCase(in); break;
    case Op::Invert: InvertCase(in); break;
    case Op::Capitalize: Capitalize(in); break;
    case Op::Indent: out = IndentLines(in, tabSize); break;
    case Op::Outdent: out = OutdentLines(in); break;
    case Op::Collapse: out = CollapseBlanks(in, tabSize); break;
    case Op::AffixFront: out = AffixLines(in, affix.c_str(), false); break;
    case Op::AffixBehind: out = AffixLines(in, affix.c_str(), true); break;
  }
  Outcome<C> result{out, out == in};
  free(out);
  return result;
}

template <typename C>
Outcome<C> Apply(Op op, const Text<C>& input, int tabSize = -1) {
  return Apply(op, input, tabSize, From1252<C>("X"));
}

class TransformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::SimulateAnsiCodePage(1252);
    FailAllocationAfter(-1);
  }
  void TearDown() override {
    sim::SimulateAnsiCodePage(1252);
    FailAllocationAfter(-1);
  }
};

template <typename C>
class BothWidths : public TransformTest {};

struct WidthNames {
  template <typename C>
  static std::string GetName(int) {
    return sizeof(C) == 1 ? "Ansi" : "Utf16";
  }
};
using Widths = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(BothWidths, Widths, WidthNames);

struct GoldenCase {
  Op op;
  int tabSize;
  const char* affix;
  const char* input;
  const char* expected;
};

// In code page 1252; the UTF-16 form of each case is its text converted, and
// gives the same result converted.
const GoldenCase GOLDEN[] = {
    {Op::Invert, 0, "", "a B c", "A b C"},
    {Op::Invert, 0, "", "x1 2\r\n\t;Y", "X1 2\r\n\t;y"},
    {Op::Invert, 0, "", "", ""},
    // Code page 1252 beyond ASCII: pairs, lower case without an upper form,
    // a letter of neither case, non-letters.
    {Op::Invert, 0, "", "\xE9\xC9\xE4\xC4\x9A\x8A\xFF\x9F", "\xC9\xE9\xC4\xE4\x8A\x9A\x9F\xFF"},
    {Op::Invert, 0, "", "\xDF\xB5\xAA\x88\xD7\xF7", "\xDF\xB5\xAA\x88\xD7\xF7"},
    {Op::Capitalize, 0, "", "hello WORLD", "Hello World"},
    {Op::Capitalize, 0, "", "2nd", "2Nd"},
    {Op::Capitalize, 0, "", "o'neil", "O'Neil"},
    {Op::Capitalize, 0, "", "aB\r\ncD\tEF", "Ab\r\nCd\tEf"},
    {Op::Capitalize, 0, "", "\xE9lan \xC9\x43OLE", "\xC9lan \xC9\x63ole"},
    // The multiply sign is no letter; sharp s is one, without upper case.
    {Op::Capitalize, 0, "", "a\xD7\x62 \xDF\x41", "A\xD7\x42 \xDF\x61"},
    {Op::Upper, 0, "", "Gr\xFC\xDF" "e, \xE9t\xE9 \xFF 1", "GR\xDC\xDF" "E, \xC9T\xC9 \x9F 1"},
    {Op::Lower, 0, "", "GR\xDC\xDF" "E, \xC9T\xC9 \x9F 1", "gr\xFC\xDF" "e, \xE9t\xE9 \xFF 1"},
    {Op::Indent, -1, "", "a\r\nb", "\ta\r\n\tb"},
    {Op::Indent, -1, "", "a\r\n", "\ta\r\n\t"},
    {Op::Indent, 2, "", "a\r\nb", "  a\r\n  b"},
    {Op::Indent, -1, "", "a\nb", "\ta\nb"},
    {Op::Indent, -1, "", "a\rb\n\r\n", "\ta\rb\n\r\n\t"},
    {Op::Indent, -3, "", "\r\n\r\n", "\t\t\t\r\n\t\t\t\r\n\t\t\t"},
    {Op::Indent, -1, "", "\n\r\nx", "\t\n\r\n\tx"},
    {Op::Indent, 0, "", "a\r\nb", "a\r\nb"},
    {Op::Indent, -1, "", "a", "a"},
    {Op::Indent, -1, "", "", ""},
    {Op::Outdent, 0, "", "\t\tx", "\tx"},
    {Op::Outdent, 0, "", "a\n\tb", "a\nb"},
    {Op::Outdent, 0, "", "a\r\n\tb", "a\r\nb"},
    {Op::Outdent, 0, "", "  x", "  x"},
    {Op::Outdent, 0, "", "\t\n\t\t\n\n\t", "\n\t\n\n"},
    {Op::Outdent, 0, "", "a\r\tb\t", "a\r\tb\t"},
    {Op::Outdent, 0, "", "\t", "\t"},
    {Op::Collapse, 4, "", "ab\tc", "ab  c"},
    {Op::Collapse, 4, "", "        x", "    x"},
    {Op::Collapse, 4, "", "abcdef \r\t x", "abcdef  \r    x"},
    {Op::Collapse, 4, "", "a b c\nd  ", "a   b   c\nd   "},
    {Op::Collapse, 3, "", "abcd \t e", "abcd  e"},
    {Op::Collapse, 1, "", "a \t b", "a b"},
    {Op::Collapse, -2, "", "a \t b\r\n c", "a\t\tb\r\n\t\tc"},
    {Op::Collapse, -1, "", "  x  ", "\tx\t"},
    {Op::Collapse, 0, "", "a    b", "a    b"},
    {Op::Collapse, 4, "", " ", " "},
    {Op::AffixFront, 0, "X", "a\r\nb", "Xa\r\nXb"},
    {Op::AffixFront, 0, "X", "a\r\n", "Xa\r\nX"},
    {Op::AffixFront, 0, "-> ", "a\nb\r", "-> a\nb\r"},
    {Op::AffixBehind, 0, "X", "a\r\nb", "aX\r\nb"},
    {Op::AffixBehind, 0, "X", "a\r\nb\r\n", "aX\r\nbX\r\n"},
    {Op::AffixBehind, 0, ";", "\r\r\n\n", "\r;\r\n\n"},
    {Op::AffixBehind, 0, "X", "\r\n\r\n", "X\r\nX\r\n"},
    {Op::AffixFront, 0, "", "a\r\nb", "a\r\nb"},
    {Op::AffixBehind, 0, "", "a\r\nb", "a\r\nb"},
    {Op::AffixFront, 0, "X", "a", "a"},
    {Op::AffixBehind, 0, "X", "", ""},
    {Op::AffixFront, 0, "\xAB ", "\xE9\r\n\xFF", "\xAB \xE9\r\n\xAB \xFF"},
};

TYPED_TEST(BothWidths, GoldenCasesGiveTheExpectedText) {
  using C = TypeParam;
  for (const GoldenCase& c : GOLDEN) {
    SCOPED_TRACE(testing::Message() << OpName(c.op) << " tabSize " << c.tabSize << " on "
                                    << testing::PrintToString(std::string(c.input)));
    EXPECT_EQ(Apply<C>(c.op, From1252<C>(c.input), c.tabSize, From1252<C>(c.affix)).text, From1252<C>(c.expected));
  }
}

constexpr Op NEW_TEXT_OPS[] = {Op::Indent, Op::Outdent, Op::Collapse, Op::AffixFront, Op::AffixBehind};
constexpr Op CASE_OPS[] = {Op::Upper, Op::Lower, Op::Invert, Op::Capitalize};

TYPED_TEST(BothWidths, NewTextTransformsReplaceTheBlockExactlyWhenTheyWork) {
  using C = TypeParam;
  for (Op op : NEW_TEXT_OPS) {
    SCOPED_TRACE(OpName(op));
    // Transformed, even when nothing changed (an empty affix, no tab to
    // remove): a new block, the input already freed.
    FailAllocationAfter(-1);
    EXPECT_FALSE(Apply<C>(op, From1252<C>("\tab\r\nc d"), 4).sameBlock);
    EXPECT_FALSE(Apply<C>(op, From1252<C>("xy"), 4, Text<C>()).sameBlock);
    EXPECT_EQ(AllocationAttempts(), 2) << "one allocation per transform";
    // Too short: the input itself, and no allocation.
    FailAllocationAfter(-1);
    EXPECT_TRUE(Apply<C>(op, From1252<C>("a")).sameBlock);
    EXPECT_TRUE(Apply<C>(op, Text<C>()).sameBlock);
    EXPECT_EQ(AllocationAttempts(), 0);
  }
  EXPECT_TRUE(Apply<C>(Op::Collapse, From1252<C>("a  b"), 0).sameBlock);
}

TYPED_TEST(BothWidths, AllocationFailureReturnsTheInputUnchanged) {
  using C = TypeParam;
  const Text<C> input = From1252<C>("\tone  two\r\n\tthr\xE9\x65\r\n");
  for (Op op : NEW_TEXT_OPS) {
    SCOPED_TRACE(OpName(op));
    FailAllocationAfter(0);
    const Outcome<C> outcome = Apply<C>(op, input, 4);
    EXPECT_TRUE(outcome.sameBlock);
    EXPECT_EQ(outcome.text, input);
    EXPECT_EQ(AllocationAttempts(), 1);
  }
}

TYPED_TEST(BothWidths, CaseTransformsAllocateNothingAndTakeNull) {
  using C = TypeParam;
  FailAllocationAfter(0);
  EXPECT_EQ(Apply<C>(Op::Invert, From1252<C>("Ab")).text, From1252<C>("aB"));
  EXPECT_EQ(Apply<C>(Op::Capitalize, From1252<C>("ab")).text, From1252<C>("Ab"));
  EXPECT_EQ(Apply<C>(Op::Upper, From1252<C>("ab")).text, From1252<C>("AB"));
  EXPECT_EQ(Apply<C>(Op::Lower, From1252<C>("AB")).text, From1252<C>("ab"));
  for (Op op : CASE_OPS) EXPECT_TRUE(Apply<C>(op, From1252<C>("ab")).sameBlock) << OpName(op);
  EXPECT_EQ(AllocationAttempts(), 0);
  C* none = nullptr;
  UpperCase(none);
  LowerCase(none);
  InvertCase(none);
  Capitalize(none);
}

TEST(TransformResultSizeTest, RefusesSumsThatOverflowOrPassTheLimit) {
  struct Row {
    size_t length, unit, copies, charSize;
    bool ok;
    size_t size;
  };
  const Row rows[] = {
      {0, 0, 0, 1, true, 1},
      {10, 3, 4, 1, true, 23},
      {MAX_RESULT_SIZE - 1, 0, 0, 1, true, MAX_RESULT_SIZE},
      {MAX_RESULT_SIZE, 0, 0, 1, false, 0},
      {MAX_RESULT_SIZE - 11, 5, 2, 1, true, MAX_RESULT_SIZE},
      {MAX_RESULT_SIZE - 10, 5, 2, 1, false, 0},
      {1, SIZE_MAX, 2, 1, false, 0},
      {1, SIZE_MAX / 2 + 1, 2, 1, false, 0},
      {SIZE_MAX, 0, 0, 1, false, 0},
      {SIZE_MAX - 1, 1, 1, 1, false, 0},
      {2, 1u << 16, 1u << 16, 1, false, 0},
      // Two-byte units: characters * 2, the NUL's two bytes included.
      {0, 0, 0, 2, true, 2},
      {10, 3, 4, 2, true, 46},
      {MAX_RESULT_SIZE / 2 - 1, 0, 0, 2, true, MAX_RESULT_SIZE - 1},
      {MAX_RESULT_SIZE / 2, 0, 0, 2, false, 0},
      {MAX_RESULT_SIZE / 2 - 11, 5, 2, 2, true, MAX_RESULT_SIZE - 1},
      {MAX_RESULT_SIZE / 2 - 10, 5, 2, 2, false, 0},
      {SIZE_MAX / 2, 0, 0, 2, false, 0},
      {SIZE_MAX / 2 + 1, 0, 0, 2, false, 0},
      {1, SIZE_MAX / 4, 2, 2, false, 0},
      {2, 1u << 15, 1u << 15, 2, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.length << " + " << r.unit << " * " << r.copies << " of " << r.charSize);
    size_t size = 0;
    EXPECT_EQ(TransformResultSize(r.length, r.unit, r.copies, r.charSize, &size), r.ok);
    if (r.ok) {
      EXPECT_EQ(size, r.size);
    }
    if (r.charSize == 1) {
      size_t ansiSize = 0;
      EXPECT_EQ(TransformResultSize(r.length, r.unit, r.copies, &ansiSize), r.ok);
      EXPECT_EQ(ansiSize, r.ok ? r.size : 0);
    }
  }
}

TYPED_TEST(BothWidths, TabSizesBeyondTheLimitAreAllocationFailures) {
  using C = TypeParam;
  const Text<C> input = From1252<C>("a\r\n b");
  for (int tabSize : {INT_MIN, INT_MIN + 1, -MAX_TAB_SIZE - 1, MAX_TAB_SIZE + 1, INT_MAX}) {
    SCOPED_TRACE(tabSize);
    for (Op op : {Op::Indent, Op::Collapse}) {
      FailAllocationAfter(-1);
      const Outcome<C> outcome = Apply<C>(op, input, tabSize);
      EXPECT_TRUE(outcome.sameBlock);
      EXPECT_EQ(outcome.text, input);
      EXPECT_EQ(AllocationAttempts(), 0);
    }
  }
  const Text<C> wide(MAX_TAB_SIZE, ' ');
  const Text<C> tabs(MAX_TAB_SIZE, '\t');
  const Text<C> crlf = From1252<C>("a\r\n");
  EXPECT_EQ(Apply<C>(Op::Indent, input, MAX_TAB_SIZE).text, wide + crlf + wide + From1252<C>(" b"));
  EXPECT_EQ(Apply<C>(Op::Indent, input, -MAX_TAB_SIZE).text, tabs + crlf + tabs + From1252<C>(" b"));
  EXPECT_EQ(Apply<C>(Op::Collapse, input, MAX_TAB_SIZE).text, crlf + wide + From1252<C>("b"));
  EXPECT_EQ(Apply<C>(Op::Collapse, input, -MAX_TAB_SIZE).text, crlf + tabs + From1252<C>("b"));
}

// Results past MAX_RESULT_SIZE bytes from ordinary arguments on texts with
// many lines or runs: refused before anything is allocated. UTF-16 results
// reach the limit with half as many characters.
TYPED_TEST(BothWidths, ResultsTooLargeToMakeAreAllocationFailures) {
  using C = TypeParam;
  const size_t lines = MAX_RESULT_SIZE / sizeof(C) / MAX_TAB_SIZE + 1;
  Text<C> crlfs;
  for (size_t i = 0; i < lines; ++i) crlfs += From1252<C>("\r\n");
  Text<C> runs;
  for (size_t i = 0; i < lines; ++i) runs += From1252<C>(" x");
  const Text<C> affix((1u << 20) / sizeof(C), 'a');
  Text<C> someLines;
  for (int i = 0; i < 2048; ++i) someLines += From1252<C>("l\r\n");

  struct Row {
    const char* what;
    Op op;
    const Text<C>* text;
    int tabSize;
  } rows[] = {
      {"indent of a unit per line", Op::Indent, &crlfs, MAX_TAB_SIZE},
      {"indent with tabs", Op::Indent, &crlfs, -MAX_TAB_SIZE},
      {"a step per run of blanks", Op::Collapse, &runs, MAX_TAB_SIZE},
      {"tab steps per run of blanks", Op::Collapse, &runs, -MAX_TAB_SIZE},
      {"a large affix in front", Op::AffixFront, &someLines, 0},
      {"a large affix behind", Op::AffixBehind, &someLines, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    FailAllocationAfter(-1);
    C* in = HeapCopy(*r.text);
    C* out = r.op == Op::Indent     ? IndentLines(in, r.tabSize)
             : r.op == Op::Collapse ? CollapseBlanks(in, r.tabSize)
                                    : AffixLines(in, affix.c_str(), r.op == Op::AffixBehind);
    EXPECT_EQ(out, in);
    EXPECT_EQ(AllocationAttempts(), 0);
    EXPECT_TRUE(Text<C>(out) == *r.text);
    free(out);
  }
  // As large a text with a wide step but no blanks is within the limit.
  const Text<C> plain(crlfs.size(), 'x');
  EXPECT_TRUE(Apply<C>(Op::Collapse, plain, MAX_TAB_SIZE).text == plain);
}

// Shift-JIS: a lead byte and its trail byte are one character that the case
// transforms leave alone, even where the trail byte reads as an ASCII letter.
TEST_F(TransformTest, DoubleByteCharactersStayAsTheyAre) {
  sim::SimulateAnsiCodePage(932);
  struct Row {
    Op op;
    const char* input;
    const char* expected;
  } rows[] = {
      {Op::Invert, "\x82\x61", "\x82\x61"},
      {Op::Invert,
       "a\x82\x61"
       "b\x82\x81",
       "A\x82\x61"
       "B\x82\x81"},
      {Op::Invert, "\xE9\x41\x83\x7A", "\xE9\x41\x83\x7A"},  // 0xE9 leads here, no e acute
      {Op::Invert, "ab\x82", "AB\x82"},                      // a lead byte cut off by the NUL
      {Op::Invert, "\xB1z", "\xB1Z"},                        // half-width katakana: a letter without case
      {Op::Capitalize,
       "\x82\x61"
       "abc",
       "\x82\x61"
       "Abc"},
      {Op::Capitalize,
       "aB\x82\x61"
       "cD",
       "Ab\x82\x61"
       "Cd"},
      {Op::Capitalize,
       "\xB1"
       "AB",
       "\xB1"
       "ab"},
      {Op::Capitalize, "x\x88\x9F", "X\x88\x9F"},
      // The whole-text forms change the full-width letters too.
      {Op::Upper, "a\x82\x81Z\x82\x61\xE9", "A\x82\x60Z\x82\x61\xE9"},
      {Op::Lower, "A\x82\x60Z\x82\x61\xE9", "a\x82\x81z\x82\x82\xE9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << OpName(r.op) << " on " << testing::PrintToString(std::string(r.input)));
    EXPECT_EQ(Apply<char>(r.op, r.input).text, r.expected);
  }
  // The same bytes in code page 1252 are single-byte letters.
  sim::SimulateAnsiCodePage(1252);
  EXPECT_EQ(Apply<char>(Op::Invert, "\xE9\x41").text, "\xC9\x61");
}

TEST_F(TransformTest, AnsiWholeTextCaseIsTheCodePagesOwn) {
  for (unsigned cp : {1252u, 932u}) {
    sim::SimulateAnsiCodePage(cp);
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    std::string upper = all;
    std::string lower = all;
    plat::AnsiUpperInPlace(upper.data());
    plat::AnsiLowerInPlace(lower.data());
    EXPECT_EQ(Apply<char>(Op::Upper, all).text, upper) << cp;
    EXPECT_EQ(Apply<char>(Op::Lower, all).text, lower) << cp;
  }
}

// Scripts beyond code page 1252, each letter by the system's Unicode case
// mapping; characters outside the Basic Multilingual Plane are surrogate
// pairs, which no case transform splits or changes.
struct UnicodeCase {
  Op op;
  const char16_t* input;
  const char16_t* expected;
};

const UnicodeCase UNICODE_CASES[] = {
    {Op::Upper, u"Gr\u00FC\u00DFe \u03A9\u03BC\u03AD\u03B3\u03B1 \u2713 \u65E5\u672C",
     u"GR\u00DC\u00DFE \u03A9\u039C\u0388\u0393\u0391 \u2713 \u65E5\u672C"},
    {Op::Lower, u"GR\u00DC\u00DFE \u03A9\u039C\u0388\u0393\u0391 \u2713",
     u"gr\u00FC\u00DFe \u03C9\u03BC\u03AD\u03B3\u03B1 \u2713"},
    {Op::Invert, u"Gr\u00FC\u00DFe \u03A9\u03BC\u03AD\u03B3\u03B1", u"gR\u00DC\u00DFE \u03C9\u039C\u0388\u0393\u0391"},
    {Op::Capitalize, u"\u03C9\u03BC\u03AD\u03B3\u03B1 \u0394\u0388\u039B\u03A4\u0391",
     u"\u03A9\u03BC\u03AD\u03B3\u03B1 \u0394\u03AD\u03BB\u03C4\u03B1"},
    // Cyrillic.
    {Op::Upper, u"\u043F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440",
     u"\u041F\u0420\u0418\u0412\u0415\u0422 \u041C\u0418\u0420"},
    {Op::Invert, u"\u041E\u0442\u0447\u0451\u0442 \u2713.txt", u"\u043E\u0422\u0427\u0401\u0422 \u2713.TXT"},
    {Op::Capitalize, u"\u043F\u0420\u0418\u0412\u0415\u0422 \u043C\u0438\u0440",
     u"\u041F\u0440\u0438\u0432\u0435\u0442 \u041C\u0438\u0440"},
    // Latin beyond 1252: every pair of Latin Extended-A; f hook has an upper
    // form in Unicode that 1252 lacks.
    {Op::Invert, u"\u0100\u0101\u0141\u0142\u0150\u0151\u0192", u"\u0101\u0100\u0142\u0141\u0151\u0150\u0191"},
    // Full-width Latin letters change case; ideographs are letters without
    // case, so the letter after one continues its word.
    {Op::Upper, u"\uFF41\uFF22\uFF43", u"\uFF21\uFF22\uFF23"},
    {Op::Capitalize, u"\u65E5\u672Ca \uFF41\uFF42", u"\u65E5\u672Ca \uFF21\uFF42"},
    // Surrogate pairs: an emoji is no letter and starts a new word; a lower
    // case letter outside the plane (Deseret) stays as it is.
    {Op::Capitalize, u"a\U0001F600b c\U0001F600", u"A\U0001F600B C\U0001F600"},
    {Op::Invert, u"\U0001F600x\U0001F44D", u"\U0001F600X\U0001F44D"},
    {Op::Upper, u"\U00010428\U0001D41A", u"\U00010428\U0001D41A"},
    {Op::Lower, u"\U00010400 A", u"\U00010400 a"},
    // Lone surrogates are left as they are, and split no word of their own.
    {Op::Capitalize, u"a\xD800" u"b\xDC00" u"c", u"A\xD800" u"B\xDC00" u"C"},
    {Op::Invert, u"\xDBFF" u"a\xDFFF", u"\xDBFF" u"A\xDFFF"},
};

TEST_F(TransformTest, UnicodeScriptsChangeCaseByTheSystemsMapping) {
  for (const UnicodeCase& c : UNICODE_CASES) {
    SCOPED_TRACE(testing::Message() << OpName(c.op) << " on " << testing::PrintToString(std::u16string(c.input)));
    EXPECT_EQ(Apply<char16_t>(c.op, c.input).text, std::u16string(c.expected));
  }
}

TEST_F(TransformTest, LineTransformsKeepEveryUnicodeCharacter) {
  const std::u16string a = u"\u03A9\u2713 \U0001F600";
  const std::u16string b = u"\t\u65E5  \u672C";
  const std::u16string text = a + u"\r\n" + b;
  EXPECT_EQ(Apply<char16_t>(Op::Indent, text, 2).text, u"  " + a + u"\r\n  " + b);
  EXPECT_EQ(Apply<char16_t>(Op::Outdent, text).text, a + u"\r\n" + b.substr(1));
  EXPECT_EQ(Apply<char16_t>(Op::Outdent, b + u"\n" + b).text, b.substr(1) + u"\n" + b.substr(1));
  EXPECT_EQ(Apply<char16_t>(Op::Collapse, text, 4).text,
            u"\u03A9\u2713  \U0001F600\r\n    \u65E5   \u672C");
  EXPECT_EQ(Apply<char16_t>(Op::AffixFront, text, 0, u"\u2192").text, u"\u2192" + a + u"\r\n\u2192" + b);
  EXPECT_EQ(Apply<char16_t>(Op::AffixBehind, text, 0, u"\U0001F44D").text, a + u"\U0001F44D\r\n" + b);
}

// For a text that code page 1252 holds, both widths give the same result,
// except where the system's Unicode case mapping knows more than the code
// page: f hook (0x83, U+0192) has no upper case in 1252 but U+0191 in
// Unicode.
TEST_F(TransformTest, AnsiAndUtf16AgreeOnCodePage1252ButForFHook) {
  std::string every;
  for (int c = 1; c < 256; ++c) {
    every += 'x';
    every += static_cast<char>(c);
    every += ' ';
    every += static_cast<char>(c);
  }
  for (Op op : CASE_OPS) {
    SCOPED_TRACE(OpName(op));
    const std::u16string ansi = From1252<char16_t>(Apply<char>(op, every).text);
    const std::u16string wide = Apply<char16_t>(op, From1252<char16_t>(every)).text;
    ASSERT_EQ(ansi.size(), wide.size());
    std::u16string differing;
    for (size_t i = 0; i < ansi.size(); ++i) {
      if (ansi[i] != wide[i]) differing += From1252<char16_t>(every.substr(i, 1));
    }
    // The f hook after a blank starts a word: Capitalize upper-cases it; in
    // the other place it follows a letter and stays lower case.
    const std::u16string expected = op == Op::Upper || op == Op::Invert ? u"\u0192\u0192"
                                    : op == Op::Capitalize              ? u"\u0192"
                                                                        : u"";
    EXPECT_EQ(differing, expected);
  }
}

// Code-like text: indented lines, blanks inside, CR LF and some lone LF and
// CR, long runs of blanks, now and then a character above 127 or an accented
// word (in 1252), or for UTF-16 a Greek, Cyrillic, CJK word, an emoji or a
// lone surrogate; `rare` in 1/1000.
template <typename C>
Text<C> MakeText(std::mt19937& rng, size_t size, int rare);

std::string MakeWords(std::mt19937& rng, size_t size, int rare, const std::vector<std::string>& special) {
  static const char* const words[] = {"if", "return", "x", "Value", "count_", "ALPHA", "o'k", "2nd", "{", "}", ";"};
  static const char* const accented[] = {"caf\xE9", "\xC9T\xC9", "na\xEFve", "\xFF\xDF\xB5x", "\x8A\x9A\x83"};
  std::string s;
  s.reserve(size + 64);
  std::uniform_int_distribution<int> pick(0, 999);
  while (s.size() < size) {
    const int r = pick(rng);
    if (r < rare) {
      s += special.empty() ? std::string(1, static_cast<char>(0x80 + pick(rng) % 128)) : special[r % special.size()];
    } else if (r < 2 * rare) {
      s += accented[r % (sizeof accented / sizeof accented[0])];
    } else if (r < 100) {
      s.append(1 + static_cast<size_t>(pick(rng) % 90), r % 2 == 0 ? ' ' : '\t');
    } else if (r < 150) {
      s += r % 3 == 0 ? "\t" : r % 3 == 1 ? "  " : " \t ";
    } else if (r < 200) {
      s += r % 10 == 0 ? "\n" : r % 10 == 1 ? "\r" : r % 10 == 2 ? "\n\t" : "\r\n";
    } else {
      s += words[r % (sizeof words / sizeof words[0])];
      s += ' ';
    }
  }
  return s;
}

template <>
std::string MakeText<char>(std::mt19937& rng, size_t size, int rare) {
  std::string s = MakeWords(rng, size, rare, {});
  s.resize(size);
  return s;
}

// UTF-8 pieces, marked by a byte no 1252 word holds; expanded below.
template <>
std::u16string MakeText<char16_t>(std::mt19937& rng, size_t size, int rare) {
  static const std::u16string pieces[] = {
      u"\u03A9\u03BC\u03AD\u03B3\u03B1", u"\u041E\u0442\u0447\u0451\u0442", u"\u65E5\u672C\u8A9E",
      u"\U0001F600",                      u"\U00010428x",                    u"\uFF41\uFF22",
      u"\xD800",                          u"\xDFFF" u"a",                    u"\u0130\u0131\u01C5\u1E9E",
  };
  std::vector<std::string> marks;
  for (size_t i = 0; i < sizeof pieces / sizeof pieces[0]; ++i) marks.push_back(std::string(1, '\x01') + char('0' + i));
  const std::string words = MakeWords(rng, size, rare, marks);
  std::u16string s;
  s.reserve(size + 64);
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == '\x01' && i + 1 < words.size()) {
      s += pieces[words[++i] - '0'];
    } else {
      s += static_cast<char16_t>(sim::Cp1252Character(static_cast<unsigned char>(words[i])));
    }
  }
  s.resize(size);
  return s;
}

template <typename C>
void ExpectAllTransformsMatchReferences(const Text<C>& text, int tabSize) {
  const Text<C> affix = From1252<C>("//");
  EXPECT_TRUE(Apply<C>(Op::Invert, text).text == RefInvert(text));
  EXPECT_TRUE(Apply<C>(Op::Capitalize, text).text == RefCapitalize(text));
  EXPECT_TRUE(Apply<C>(Op::Indent, text, tabSize).text == RefFront(text, RefIndentUnit<Text<C>>(tabSize)));
  EXPECT_TRUE(Apply<C>(Op::Outdent, text).text == RefOutdent(text));
  const Outcome<C> collapsed = Apply<C>(Op::Collapse, text, tabSize);
  EXPECT_TRUE(collapsed.text == RefCollapse(text, tabSize));
  // Counted first: the block holds exactly the result and its NUL.
  if (!collapsed.sameBlock) {
    EXPECT_EQ(LastAllocationSize(), (collapsed.text.size() + 1) * sizeof(C));
  }
  EXPECT_TRUE(Apply<C>(Op::AffixFront, text, 0, affix).text == RefFront(text, affix));
  EXPECT_TRUE(Apply<C>(Op::AffixBehind, text, 0, affix).text == RefBehind(text, affix));
}

void ExpectWholeTextCaseMatchesReferences(const std::u16string& text) {
  EXPECT_TRUE(Apply<char16_t>(Op::Upper, text).text == RefUpper(text));
  EXPECT_TRUE(Apply<char16_t>(Op::Lower, text).text == RefLower(text));
}
void ExpectWholeTextCaseMatchesReferences(const std::string&) {}

// Short texts of every length across the block sizes, in both code pages for
// ANSI text, against the references.
TYPED_TEST(BothWidths, RandomTextsMatchTheReferences) {
  using C = TypeParam;
  std::mt19937 rng(20240305);
  for (unsigned cp : {1252u, 932u}) {
    if (sizeof(C) == 2 && cp == 932) continue;  // UTF-16 has no code page
    sim::SimulateAnsiCodePage(cp);
    for (int i = 0; i < 600; ++i) {
      const Text<C> text = MakeText<C>(rng, static_cast<size_t>(i % 300), i % 3 == 0 ? 0 : 20);
      // Small steps of either fill, and wide and power-of-two steps.
      static const int kWideSteps[] = {16, 32, 64, 128, -16, 100, 1024, -1024};
      const int tabSize = i % 4 == 3 ? kWideSteps[rng() % 8] : static_cast<int>(rng() % 13) - 6;
      SCOPED_TRACE(testing::Message() << "code page " << cp << ", tabSize " << tabSize << ", text "
                                      << testing::PrintToString(text));
      ExpectAllTransformsMatchReferences(text, tabSize);
      ExpectWholeTextCaseMatchesReferences(text);
    }
  }
}

// 64 MiB of text, so that offsets and counts pass every 16-bit and block
// boundary many times.
TYPED_TEST(BothWidths, SixtyFourMebibytesMatchTheReferences) {
  using C = TypeParam;
  std::mt19937 rng(7);
  const Text<C> text = MakeText<C>(rng, (size_t{64} << 20) / sizeof(C), 2);
  ExpectAllTransformsMatchReferences(text, 4);
}

}  // namespace
