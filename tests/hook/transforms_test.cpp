// The text transforms: golden cases, ownership and allocation failure,
// oversized results, the double-byte code page, and whole texts against
// plain reference versions written straight from the rules.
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
#include "tests/support/transform_reference.h"

namespace {

enum class Op { Invert, Capitalize, Indent, Outdent, Collapse, AffixFront, AffixBehind };

const char* OpName(Op op) {
  switch (op) {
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

char* HeapCopy(const std::string& s) {
  auto* p = static_cast<char*>(malloc(s.size() + 1));
  memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Runs one transform on a heap copy of `input` and returns what the caller
// would hold afterwards; frees it as the caller would (exactly the returned
// pointer), so that the sanitizers see a double free or a leak.
struct Outcome {
  std::string text;
  bool sameBlock;
};

Outcome Apply(Op op, const std::string& input, int tabSize = -1, const std::string& affix = "X") {
  char* in = HeapCopy(input);
  char* out = in;
  switch (op) {
    case Op::Invert: InvertCase(in); break;
    case Op::Capitalize: Capitalize(in); break;
    case Op::Indent: out = IndentLines(in, tabSize); break;
    case Op::Outdent: out = OutdentLines(in); break;
    case Op::Collapse: out = CollapseBlanks(in, tabSize); break;
    case Op::AffixFront: out = AffixLines(in, affix.c_str(), false); break;
    case Op::AffixBehind: out = AffixLines(in, affix.c_str(), true); break;
  }
  Outcome result{out, out == in};
  free(out);
  return result;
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

struct GoldenCase {
  Op op;
  int tabSize;
  const char* affix;
  const char* input;
  const char* expected;
};

std::ostream& operator<<(std::ostream& os, const GoldenCase& c) {
  return os << OpName(c.op) << " tabSize " << c.tabSize << " on \"" << c.input << '"';
}

class GoldenTest : public TransformTest, public ::testing::WithParamInterface<GoldenCase> {};

TEST_P(GoldenTest, GivesTheExpectedText) {
  const GoldenCase& c = GetParam();
  EXPECT_EQ(Apply(c.op, c.input, c.tabSize, c.affix).text, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    CaseTransforms, GoldenTest,
    ::testing::Values(
        GoldenCase{Op::Invert, 0, "", "a B c", "A b C"}, GoldenCase{Op::Invert, 0, "", "x1 2\r\n\t;Y", "X1 2\r\n\t;y"},
        GoldenCase{Op::Invert, 0, "", "", ""},
        // Code page 1252 beyond ASCII: pairs, lower case without an upper
        // form, a letter of neither case, non-letters.
        GoldenCase{Op::Invert, 0, "", "\xE9\xC9\xE4\xC4\x9A\x8A\xFF\x9F", "\xC9\xE9\xC4\xE4\x8A\x9A\x9F\xFF"},
        GoldenCase{Op::Invert, 0, "", "\xDF\xB5\xAA\x83\x88\xD7\xF7", "\xDF\xB5\xAA\x83\x88\xD7\xF7"},
        GoldenCase{Op::Capitalize, 0, "", "hello WORLD", "Hello World"},
        GoldenCase{Op::Capitalize, 0, "", "2nd", "2Nd"}, GoldenCase{Op::Capitalize, 0, "", "o'neil", "O'Neil"},
        GoldenCase{Op::Capitalize, 0, "", "aB\r\ncD\tEF", "Ab\r\nCd\tEf"},
        GoldenCase{Op::Capitalize, 0, "", "\xE9lan \xC9\x43OLE", "\xC9lan \xC9\x63ole"},
        // The multiply sign is no letter; sharp s is one, without upper case.
        GoldenCase{Op::Capitalize, 0, "", "a\xD7\x62 \xDF\x41", "A\xD7\x42 \xDF\x61"}));

INSTANTIATE_TEST_SUITE_P(IndentLines, GoldenTest,
                         ::testing::Values(GoldenCase{Op::Indent, -1, "", "a\r\nb", "\ta\r\n\tb"},
                                           GoldenCase{Op::Indent, -1, "", "a\r\n", "\ta\r\n\t"},
                                           GoldenCase{Op::Indent, 2, "", "a\r\nb", "  a\r\n  b"},
                                           GoldenCase{Op::Indent, -1, "", "a\nb", "\ta\nb"},
                                           GoldenCase{Op::Indent, -1, "", "a\rb\n\r\n", "\ta\rb\n\r\n\t"},
                                           GoldenCase{Op::Indent, -3, "", "\r\n\r\n", "\t\t\t\r\n\t\t\t\r\n\t\t\t"},
                                           GoldenCase{Op::Indent, -1, "", "\n\r\nx", "\t\n\r\n\tx"},
                                           GoldenCase{Op::Indent, 0, "", "a\r\nb", "a\r\nb"},
                                           GoldenCase{Op::Indent, -1, "", "a", "a"},
                                           GoldenCase{Op::Indent, -1, "", "", ""}));

INSTANTIATE_TEST_SUITE_P(OutdentLines, GoldenTest,
                         ::testing::Values(GoldenCase{Op::Outdent, 0, "", "\t\tx", "\tx"},
                                           GoldenCase{Op::Outdent, 0, "", "a\n\tb", "a\nb"},
                                           GoldenCase{Op::Outdent, 0, "", "a\r\n\tb", "a\r\nb"},
                                           GoldenCase{Op::Outdent, 0, "", "  x", "  x"},
                                           GoldenCase{Op::Outdent, 0, "", "\t\n\t\t\n\n\t", "\n\t\n\n"},
                                           GoldenCase{Op::Outdent, 0, "", "a\r\tb\t", "a\r\tb\t"},
                                           GoldenCase{Op::Outdent, 0, "", "\t", "\t"}));

INSTANTIATE_TEST_SUITE_P(CollapseBlanks, GoldenTest,
                         ::testing::Values(GoldenCase{Op::Collapse, 4, "", "ab\tc", "ab  c"},
                                           GoldenCase{Op::Collapse, 4, "", "        x", "    x"},
                                           GoldenCase{Op::Collapse, 4, "", "abcdef \r\t x", "abcdef  \r    x"},
                                           GoldenCase{Op::Collapse, 4, "", "a b c\nd  ", "a   b   c\nd   "},
                                           GoldenCase{Op::Collapse, 3, "", "abcd \t e", "abcd  e"},
                                           GoldenCase{Op::Collapse, 1, "", "a \t b", "a b"},
                                           GoldenCase{Op::Collapse, -2, "", "a \t b\r\n c", "a\t\tb\r\n\t\tc"},
                                           GoldenCase{Op::Collapse, -1, "", "  x  ", "\tx\t"},
                                           GoldenCase{Op::Collapse, 0, "", "a    b", "a    b"},
                                           GoldenCase{Op::Collapse, 4, "", " ", " "}));

INSTANTIATE_TEST_SUITE_P(AffixLines, GoldenTest,
                         ::testing::Values(GoldenCase{Op::AffixFront, 0, "X", "a\r\nb", "Xa\r\nXb"},
                                           GoldenCase{Op::AffixFront, 0, "X", "a\r\n", "Xa\r\nX"},
                                           GoldenCase{Op::AffixFront, 0, "-> ", "a\nb\r", "-> a\nb\r"},
                                           GoldenCase{Op::AffixBehind, 0, "X", "a\r\nb", "aX\r\nb"},
                                           GoldenCase{Op::AffixBehind, 0, "X", "a\r\nb\r\n", "aX\r\nbX\r\n"},
                                           GoldenCase{Op::AffixBehind, 0, ";", "\r\r\n\n", "\r;\r\n\n"},
                                           GoldenCase{Op::AffixBehind, 0, "X", "\r\n\r\n", "X\r\nX\r\n"},
                                           GoldenCase{Op::AffixFront, 0, "", "a\r\nb", "a\r\nb"},
                                           GoldenCase{Op::AffixBehind, 0, "", "a\r\nb", "a\r\nb"},
                                           GoldenCase{Op::AffixFront, 0, "X", "a", "a"},
                                           GoldenCase{Op::AffixBehind, 0, "X", "", ""}));

constexpr Op NEW_TEXT_OPS[] = {Op::Indent, Op::Outdent, Op::Collapse, Op::AffixFront, Op::AffixBehind};

TEST_F(TransformTest, NewTextTransformsReplaceTheBlockExactlyWhenTheyWork) {
  for (Op op : NEW_TEXT_OPS) {
    SCOPED_TRACE(OpName(op));
    // Transformed, even when nothing changed (an empty affix, no tab to
    // remove): a new block, the input already freed.
    FailAllocationAfter(-1);
    EXPECT_FALSE(Apply(op, "\tab\r\nc d", 4).sameBlock);
    EXPECT_FALSE(Apply(op, "xy", 4, "").sameBlock);
    EXPECT_EQ(AllocationAttempts(), 2) << "one allocation per transform";
    // Too short: the input itself, and no allocation.
    FailAllocationAfter(-1);
    EXPECT_TRUE(Apply(op, "a").sameBlock);
    EXPECT_TRUE(Apply(op, "").sameBlock);
    EXPECT_EQ(AllocationAttempts(), 0);
  }
  EXPECT_TRUE(Apply(Op::Collapse, "a  b", 0).sameBlock);
}

TEST_F(TransformTest, AllocationFailureReturnsTheInputUnchanged) {
  const std::string input = "\tone  two\r\n\tthree\r\n";
  for (Op op : NEW_TEXT_OPS) {
    SCOPED_TRACE(OpName(op));
    FailAllocationAfter(0);
    const Outcome outcome = Apply(op, input, 4);
    EXPECT_TRUE(outcome.sameBlock);
    EXPECT_EQ(outcome.text, input);
    EXPECT_EQ(AllocationAttempts(), 1);
  }
}

TEST_F(TransformTest, CaseTransformsAllocateNothingAndTakeNull) {
  FailAllocationAfter(0);
  EXPECT_EQ(Apply(Op::Invert, "Ab").text, "aB");
  EXPECT_EQ(Apply(Op::Capitalize, "ab").text, "Ab");
  EXPECT_EQ(AllocationAttempts(), 0);
  InvertCase(static_cast<char*>(nullptr));
  Capitalize(static_cast<char*>(nullptr));
}

TEST(TransformResultSizeTest, RefusesSumsThatOverflowOrPassTheLimit) {
  struct Row {
    size_t length, unit, copies;
    bool ok;
    size_t size;
  };
  const Row rows[] = {
      {0, 0, 0, true, 1},
      {10, 3, 4, true, 23},
      {MAX_RESULT_SIZE - 1, 0, 0, true, MAX_RESULT_SIZE},
      {MAX_RESULT_SIZE, 0, 0, false, 0},
      {MAX_RESULT_SIZE - 11, 5, 2, true, MAX_RESULT_SIZE},
      {MAX_RESULT_SIZE - 10, 5, 2, false, 0},
      {1, SIZE_MAX, 2, false, 0},
      {1, SIZE_MAX / 2 + 1, 2, false, 0},
      {SIZE_MAX, 0, 0, false, 0},
      {SIZE_MAX - 1, 1, 1, false, 0},
      {2, 1u << 16, 1u << 16, false, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.length << " + " << r.unit << " * " << r.copies);
    size_t size = 0;
    EXPECT_EQ(TransformResultSize(r.length, r.unit, r.copies, &size), r.ok);
    if (r.ok) {
      EXPECT_EQ(size, r.size);
    }
  }
}

TEST_F(TransformTest, TabSizesBeyondTheLimitAreAllocationFailures) {
  const std::string input = "a\r\n b";
  for (int tabSize : {INT_MIN, INT_MIN + 1, -MAX_TAB_SIZE - 1, MAX_TAB_SIZE + 1, INT_MAX}) {
    SCOPED_TRACE(tabSize);
    for (Op op : {Op::Indent, Op::Collapse}) {
      FailAllocationAfter(-1);
      const Outcome outcome = Apply(op, input, tabSize);
      EXPECT_TRUE(outcome.sameBlock);
      EXPECT_EQ(outcome.text, input);
      EXPECT_EQ(AllocationAttempts(), 0);
    }
  }
  const std::string wide(MAX_TAB_SIZE, ' ');
  const std::string tabs(MAX_TAB_SIZE, '\t');
  EXPECT_EQ(Apply(Op::Indent, input, MAX_TAB_SIZE).text, wide + "a\r\n" + wide + " b");
  EXPECT_EQ(Apply(Op::Indent, input, -MAX_TAB_SIZE).text, tabs + "a\r\n" + tabs + " b");
  EXPECT_EQ(Apply(Op::Collapse, input, MAX_TAB_SIZE).text, "a\r\n" + wide + "b");
  EXPECT_EQ(Apply(Op::Collapse, input, -MAX_TAB_SIZE).text, "a\r\n" + tabs + "b");
}

// Results past MAX_RESULT_SIZE from ordinary arguments on texts with many
// lines or runs: refused before anything is allocated.
TEST_F(TransformTest, ResultsTooLargeToMakeAreAllocationFailures) {
  const size_t lines = MAX_RESULT_SIZE / MAX_TAB_SIZE + 1;
  std::string crlfs;
  for (size_t i = 0; i < lines; ++i) crlfs += "\r\n";
  std::string runs;
  for (size_t i = 0; i < lines; ++i) runs += " x";
  const std::string affix(1 << 20, 'a');
  std::string someLines;
  for (int i = 0; i < 2048; ++i) someLines += "l\r\n";

  struct Row {
    const char* what;
    Op op;
    const std::string* text;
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
    char* in = HeapCopy(*r.text);
    char* out = r.op == Op::Indent     ? IndentLines(in, r.tabSize)
                : r.op == Op::Collapse ? CollapseBlanks(in, r.tabSize)
                                       : AffixLines(in, affix.c_str(), r.op == Op::AffixBehind);
    EXPECT_EQ(out, in);
    EXPECT_EQ(AllocationAttempts(), 0);
    EXPECT_EQ(strcmp(out, r.text->c_str()), 0);
    free(out);
  }
  // As large a text with a wide step but no blanks is within the limit.
  std::string plain(crlfs.size(), 'x');
  EXPECT_EQ(Apply(Op::Collapse, plain, MAX_TAB_SIZE).text, plain);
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
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << OpName(r.op) << " on " << testing::PrintToString(std::string(r.input)));
    EXPECT_EQ(Apply(r.op, r.input).text, r.expected);
  }
  // The same bytes in code page 1252 are single-byte letters.
  sim::SimulateAnsiCodePage(1252);
  EXPECT_EQ(Apply(Op::Invert, "\xE9\x41").text, "\xC9\x61");
}

TEST_F(TransformTest, WholeStringCaseOfTheSimulatedDoubleByteCodePage) {
  sim::SimulateAnsiCodePage(932);
  std::string s = "a\x82\x81Z\x82\x61\xE9";
  plat::AnsiUpperInPlace(s.data());
  EXPECT_EQ(s, "A\x82\x60Z\x82\x61\xE9");
  plat::AnsiLowerInPlace(s.data());
  EXPECT_EQ(s, "a\x82\x81z\x82\x82\xE9");
}

// Code-like text: indented lines, blanks inside, CR LF and some lone LF and
// CR, long runs of blanks, now and then a byte above 127 or an accented
// word; `highBytes` in 1/1000.
std::string MakeText(std::mt19937& rng, size_t size, int highBytes) {
  static const char* const words[] = {"if", "return", "x", "Value", "count_", "ALPHA", "o'k", "2nd", "{", "}", ";"};
  static const char* const accented[] = {"caf\xE9", "\xC9T\xC9", "na\xEFve", "\xFF\xDF\xB5x", "\x8A\x9A"};
  std::string s;
  s.reserve(size + 64);
  std::uniform_int_distribution<int> pick(0, 999);
  while (s.size() < size) {
    const int r = pick(rng);
    if (r < highBytes) {
      s += static_cast<char>(0x80 + pick(rng) % 128);
    } else if (r < 2 * highBytes) {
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
  s.resize(size);
  return s;
}

void ExpectAllTransformsMatchReferences(const std::string& text, int tabSize) {
  const std::string affix = "//";
  EXPECT_TRUE(Apply(Op::Invert, text).text == RefInvert(text));
  EXPECT_TRUE(Apply(Op::Capitalize, text).text == RefCapitalize(text));
  EXPECT_TRUE(Apply(Op::Indent, text, tabSize).text == RefFront(text, RefIndentUnit(tabSize)));
  EXPECT_TRUE(Apply(Op::Outdent, text).text == RefOutdent(text));
  EXPECT_TRUE(Apply(Op::Collapse, text, tabSize).text == RefCollapse(text, tabSize));
  EXPECT_TRUE(Apply(Op::AffixFront, text, 0, affix).text == RefFront(text, affix));
  EXPECT_TRUE(Apply(Op::AffixBehind, text, 0, affix).text == RefBehind(text, affix));
}

// Short texts of every length across the block size of the case fast path,
// in both code pages, against the references.
TEST_F(TransformTest, RandomTextsMatchTheReferences) {
  std::mt19937 rng(20240305);
  for (unsigned cp : {1252u, 932u}) {
    sim::SimulateAnsiCodePage(cp);
    for (int i = 0; i < 600; ++i) {
      const std::string text = MakeText(rng, static_cast<size_t>(i % 300), i % 3 == 0 ? 0 : 20);
      // Small steps of either fill, and the power-of-two space steps that
      // CollapseBlanks works out in vector lanes.
      static const int kWideSteps[] = {16, 32, 64, 128, -16, 100, 1024, -1024};
      const int tabSize = i % 4 == 3 ? kWideSteps[rng() % 8] : static_cast<int>(rng() % 13) - 6;
      SCOPED_TRACE(testing::Message() << "code page " << cp << ", tabSize " << tabSize << ", text "
                                      << testing::PrintToString(text));
      ExpectAllTransformsMatchReferences(text, tabSize);
    }
  }
}

TEST_F(TransformTest, SixtyFourMebibytesMatchTheReferences) {
  std::mt19937 rng(7);
  const std::string text = MakeText(rng, size_t{64} << 20, 2);
  ExpectAllTransformsMatchReferences(text, 4);
}

}  // namespace
