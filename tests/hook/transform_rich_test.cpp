// The case transforms on RTF and HTML Format blocks: tables of cases (text,
// escapes and code pages, \uN, fields, pictures, tables, references,
// comments, scripts, header offsets, words across formatting), the blocks
// refused, and random documents that keep the one-result rule.
#include "hook/transform_rich.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "hook/heap.h"
#include "tests/support/rich_check.h"
#include "tests/support/text_convert.h"

namespace {

constexpr CaseChange UPPER = CaseChange::UPPER;
constexpr CaseChange LOWER = CaseChange::LOWER;
constexpr CaseChange INVERT = CaseChange::INVERT;
constexpr CaseChange CAPITALIZE = CaseChange::CAPITALIZE;

const char* ChangeName(CaseChange c) {
  switch (c) {
    case CaseChange::UPPER: return "upper";
    case CaseChange::LOWER: return "lower";
    case CaseChange::INVERT: return "invert";
    case CaseChange::CAPITALIZE: return "capitalize";
  }
  return "?";
}

struct Case {
  const char* in;
  CaseChange change;
  const char* out;
};

void ExpectCases(RichFormat format, const std::vector<Case>& cases, std::string (*wrap)(const std::string&)) {
  for (const Case& c : cases) {
    const std::string in = wrap(c.in);
    SCOPED_TRACE(std::string(ChangeName(c.change)) + ": " + c.in);
    const RichRun run = ChangeRich(format, in, c.change);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.bytes, wrap(c.out));
    EXPECT_EQ(OneResultFault(format, in, c.change, run), "");
  }
}

std::string AsIs(const std::string& s) { return s; }

TEST(RtfCase, ChangesTheDocumentTextOnly) {
  ExpectCases(RichFormat::RTF,
              {
                  {R"({\rtf1\ansi hello \b world\b0 .})", UPPER, R"({\rtf1\ansi HELLO \b WORLD\b0 .})"},
                  {R"({\rtf1\ansi Hello World})", LOWER, R"({\rtf1\ansi hello world})"},
                  {R"({\rtf1\ansi Hello World})", INVERT, R"({\rtf1\ansi hELLO wORLD})"},
                  // The tables of the head, \info and \* destinations stay.
                  {R"({\rtf1{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red255\green0\blue0;})"
                   R"({\stylesheet{\s0 Normal;}}{\info{\title abc}{\author me}}\f0\cf1 abc})",
                   UPPER,
                   R"({\rtf1{\fonttbl{\f0\fswiss Arial;}}{\colortbl;\red255\green0\blue0;})"
                   R"({\stylesheet{\s0 Normal;}}{\info{\title abc}{\author me}}\f0\cf1 ABC})"},
                  {R"({\rtf1 a{\*\generator Riched20 10.0;}b{\*\bkmkstart x}c})", UPPER,
                   R"({\rtf1 A{\*\generator Riched20 10.0;}B{\*\bkmkstart x}C})"},
                  // Control words keep their parameters and delimiters.
                  {"{\\rtf1\\fs24 a\\b\\i0\r\nb \\ul-1 c}", UPPER, "{\\rtf1\\fs24 A\\b\\i0\r\nB \\ul-1 C}"},
                  // Control symbols that are text.
                  {R"({\rtf1 a\\b\{c\}d\~e})", CAPITALIZE, R"({\rtf1 A\\B\{C\}D\~E})"},
                  // A clipboard block ends with a NUL.
                  {"{\\rtf1 a}\r\n", UPPER, "{\\rtf1 A}\r\n"},
              },
              AsIs);
  const std::string withNul("{\\rtf1 a}\0", 10);
  const RichRun run = ChangeRich(RichFormat::RTF, withNul, UPPER);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.bytes, std::string("{\\rtf1 A}\0", 10));
}

TEST(RtfCase, WordsFollowTheTextAcrossFormatting) {
  ExpectCases(RichFormat::RTF,
              {
                  {R"({\rtf1 h{\b ello} w{\i orld}})", CAPITALIZE, R"({\rtf1 H{\b ello} W{\i orld}})"},
                  {R"({\rtf1 hE\b LLo\b0  wOR\i LD})", CAPITALIZE, R"({\rtf1 He\b llo\b0  Wor\i ld})"},
                  {R"({\rtf1 mIx{\b Ed}})", INVERT, R"({\rtf1 MiX{\b eD}})"},
                  // A line break of the source is no text; \par and \line are breaks.
                  {"{\\rtf1 ab\r\ncd ab\\par cd ab\\line cd}", CAPITALIZE, "{\\rtf1 Ab\r\ncd Ab\\par Cd Ab\\line Cd}"},
                  // Tables: a cell ends a word, the row's definitions stay.
                  {R"({\rtf1\trowd\trgaph108\cellx1000\cellx2000\pard\intbl ab\cell cd\cell\row})", CAPITALIZE,
                   R"({\rtf1\trowd\trgaph108\cellx1000\cellx2000\pard\intbl Ab\cell Cd\cell\row})"},
                  {R"({\rtf1 a\tab b\emdash c})", CAPITALIZE, R"({\rtf1 A\tab B\emdash C})"},
              },
              AsIs);
}

TEST(RtfCase, FieldsPicturesAndObjects) {
  ExpectCases(
      RichFormat::RTF,
      {
          {R"({\rtf1{\field{\*\fldinst HYPERLINK "http://example.org/Page"}{\fldrslt{\ul\cf1 link}}}})", UPPER,
           R"({\rtf1{\field{\*\fldinst HYPERLINK "http://example.org/Page"}{\fldrslt{\ul\cf1 LINK}}}})"},
          {R"({\rtf1{\field{\fldinst PAGE}{\fldrslt one}}})", UPPER, R"({\rtf1{\field{\fldinst PAGE}{\fldrslt ONE}}})"},
          {R"({\rtf1 a{\pict\pngblip\picw10 89504e47abcdef}b})", UPPER, R"({\rtf1 A{\pict\pngblip\picw10 89504e47abcdef}B})"},
          {R"({\rtf1 a{\*\shppict{\pict\wmetafile8 0100ab}}{\nonshppict{\pict\wmetafile8 0100ab}}b})", UPPER,
           R"({\rtf1 A{\*\shppict{\pict\wmetafile8 0100ab}}{\nonshppict{\pict\wmetafile8 0100ab}}B})"},
          // \bin data may hold any byte, braces too.
          {R"({\rtf1 {\pict\bin4 ab}c}d})", UPPER, R"({\rtf1 {\pict\bin4 ab}c}D})"},
          {R"({\rtf1{\object\objemb{\*\objclass Paint}{\*\objdata 0105}{\result{\pict 00} caption}}x})", UPPER,
           R"({\rtf1{\object\objemb{\*\objclass Paint}{\*\objdata 0105}{\result{\pict 00} caption}}X})"},
          {R"({\rtf1{\listtext a.\tab}item})", UPPER, R"({\rtf1{\listtext a.\tab}ITEM})"},
      },
      AsIs);
}

TEST(RtfCase, EscapesInTheDocumentsCodePage) {
  ExpectCases(RichFormat::RTF,
              {
                  {R"({\rtf1\ansi\ansicpg1252 caf\'e9 \'c0 la})", UPPER, R"({\rtf1\ansi\ansicpg1252 CAF\'c9 \'c0 LA})"},
                  {R"({\rtf1\ansi caf\'C9})", LOWER, R"({\rtf1\ansi caf\'e9})"},
                  // Escaped ASCII is a letter like any other.
                  {R"({\rtf1\ansi \'41b})", INVERT, R"({\rtf1\ansi \'61B})"},
                  // Y diaeresis: its capital lies elsewhere in 1252 (0x9F).
                  {R"({\rtf1\ansi \'ff})", UPPER, R"({\rtf1\ansi \'9f})"},
                  // f hook: its capital is not in 1252, so \uN and a fallback.
                  {R"({\rtf1\ansi \'83x})", UPPER, R"({\rtf1\ansi \u401?X})"},
                  {R"({\rtf1\ansi\uc0 \'83x})", UPPER, R"({\rtf1\ansi\uc0 \u401 X})"},
                  // 8-bit bytes as they stand, in the same form.
                  {"{\\rtf1\\ansi caf\xe9}", UPPER, "{\\rtf1\\ansi CAF\xc9}"},
                  // Words run through escapes.
                  {R"({\rtf1\ansi \'e9t\'e9 \'e0})", CAPITALIZE, R"({\rtf1\ansi \'c9t\'e9 \'c0})"},
              },
              AsIs);
}

TEST(RtfCase, DoubleByteCodePage) {
  ExpectCases(
      RichFormat::RTF,
      {
          // Full-width a, lead 0x82 trail 0x81: one character, changed whole.
          {R"({\rtf1\ansi\ansicpg932 \'82\'81a})", UPPER, R"({\rtf1\ansi\ansicpg932 \'82\'60A})"},
          // A trail byte with the value of 'a' (full-width B) is never a letter of its own.
          {R"({\rtf1\ansi\ansicpg932 \'82ab})", UPPER, R"({\rtf1\ansi\ansicpg932 \'82aB})"},
          {R"({\rtf1\ansi\ansicpg932 \'82ab})", LOWER, R"({\rtf1\ansi\ansicpg932 \'82\'82b})"},
          // Greek capitals and small letters: the trail byte moves.
          {"{\\rtf1\\ansi\\ansicpg932 \x83\x9f\x83\xc0}", INVERT, "{\\rtf1\\ansi\\ansicpg932 \x83\xbf\x83\xa0}"},
          // Hiragana and half-width katakana are letters without case.
          {R"({\rtf1\ansi\ansicpg932 \'82\'a0\'b1b})", CAPITALIZE, R"({\rtf1\ansi\ansicpg932 \'82\'a0\'b1b})"},
          // A font's character set names its code page.
          {R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset128 MS Gothic;}})"
           R"(\f1\'82\'81\f0\'e9})",
           UPPER,
           R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset128 MS Gothic;}})"
           R"(\f1\'82\'60\f0\'c9})"},
          // \deff names the font of text before any \f.
          {R"({\rtf1\ansi\deff1{\fonttbl{\f1\fcharset128 Gothic;}}\'82\'81})", UPPER,
           R"({\rtf1\ansi\deff1{\fonttbl{\f1\fcharset128 Gothic;}}\'82\'60})"},
          // A lone lead byte is no character and stays.
          {R"({\rtf1\ansi\ansicpg932 a\'82})", UPPER, R"({\rtf1\ansi\ansicpg932 A\'82})"},
      },
      AsIs);
}

TEST(RtfCase, UnicodeWithFallbackChangesAsOneCharacter) {
  ExpectCases(
      RichFormat::RTF,
      {
          {R"({\rtf1\uc1 \u233?x})", UPPER, R"({\rtf1\uc1 \u201\'c9X})"},
          {R"({\rtf1\uc1 \u233\'e9x})", UPPER, R"({\rtf1\uc1 \u201\'c9X})"},
          {R"({\rtf1\uc0 \u1072 b})", UPPER, R"({\rtf1\uc0 \u1040 B})"},
          {R"({\rtf1 \u1072?\u1073?})", CAPITALIZE, R"({\rtf1 \u1040?\u1073?})"},
          // Above 32767 written negative; the fallback two bytes of 932.
          {R"({\rtf1\ansi\ansicpg932\uc2 \u-191\'82\'81})", UPPER, R"({\rtf1\ansi\ansicpg932\uc2 \u-223\'82\'60})"},
          // A fallback cut short by the group's end.
          {R"({\rtf1\uc2{\u1072?}b})", UPPER, R"({\rtf1\uc2{\u1040??}B})"},
          // A surrogate pair never changes, and ends a word.
          {R"({\rtf1 a\u-10179?\u-8704?b})", CAPITALIZE, R"({\rtf1 A\u-10179?\u-8704?B})"},
          // \uc is per group.
          {R"({\rtf1{\uc2 \u1072??}\u1072?})", UPPER, R"({\rtf1{\uc2 \u1040??}\u1040?})"},
      },
      AsIs);
}

TEST(RtfCase, RefusesWhatItCannotReadSafely) {
  std::string deep = "{\\rtf1 ";
  std::string deepest = deep;
  for (int i = 1; i < RTF_DEPTH_LIMIT; ++i) deep += "{";
  deep += "a";
  for (int i = 1; i < RTF_DEPTH_LIMIT; ++i) deep += "}";
  deep += "}";
  for (int i = 0; i < RTF_DEPTH_LIMIT; ++i) deepest += "{";
  deepest += "a";
  for (int i = 0; i < RTF_DEPTH_LIMIT; ++i) deepest += "}";
  deepest += "}";
  EXPECT_TRUE(ChangeRich(RichFormat::RTF, deep, UPPER).ok) << "the limit itself";
  const std::string refused[] = {
      "",
      "hello",
      "{\\rtf1 abc",
      "{\\rtf1 abc}}",
      "{\\rtf1 a}b",
      "{\\rtf1 \\'zz}",
      "{\\rtf1 \\'4",
      "{\\rtf1 \\",
      "{\\rtf1 {\\pict\\bin99 ab}}",
      "{\\rtf1 \\bin-1 }",
      "{\\rtf1 \\uc99 a}",
      "{\\rtf1 \\u99999?}",
      "{\\rtf1 \\u-40000?}",
      "{\\rtf1 \\abcdefghijklmnopqrstuvwxyzabcdefg a}",
      "{\\rtf1 \\fs12345678901 a}",
      "{\\rtf1 \\fs- a}",
      deepest,
  };
  for (const std::string& in : refused) {
    SCOPED_TRACE(in);
    RichBytes bytes{reinterpret_cast<char*>(1), 1};
    RichReading reading{reinterpret_cast<char16_t*>(1), 1};
    EXPECT_FALSE(ChangeRtfCase(in.data(), in.size(), UPPER, &bytes, &reading));
    EXPECT_EQ(bytes.data, nullptr);
    EXPECT_EQ(reading.text, nullptr);
    EXPECT_FALSE(ReadRich(RichFormat::RTF, in).ok);
  }
  std::string large = "{\\rtf1 ";
  large.resize(RICH_TEXT_LIMIT_BYTES, 'a');
  large += "}";
  EXPECT_FALSE(ChangeRich(RichFormat::RTF, large, UPPER).ok);
}

std::string Fragment(const std::string& f) { return CfHtml(f); }

TEST(HtmlCase, ChangesTextNodesOnly) {
  ExpectCases(
      RichFormat::HTML,
      {
          {"h<b>ello</b> w<i>orld</i>", CAPITALIZE, "H<b>ello</b> W<i>orld</i>"},
          {"h<b>ello</b> w<i>orld</i>", UPPER, "H<b>ELLO</b> W<i>ORLD</i>"},
          {"<SPAN Style=\"color:Red\">MiXed</SPAN>", INVERT, "<SPAN Style=\"color:Red\">mIxED</SPAN>"},
          {"<a href=\"http://example.org/Page\" title='a>b'>link</a>", UPPER,
           "<a href=\"http://example.org/Page\" title='a>b'>LINK</a>"},
          {"a<!-- a note -->b<!DOCTYPE x><?pi x?><![CDATA[cdata]]>c", UPPER,
           "A<!-- a note -->B<!DOCTYPE x><?pi x?><![CDATA[cdata]]>C"},
          {"<script>var x = \"a</b>\";</script>text<style>p { color: red }</style><script/>end", UPPER,
           "<script>var x = \"a</b>\";</script>TEXT<style>p { color: red }</style><script/>END"},
          {"<SCRIPT type=\"x\">if (a<b) c();</Script >x", UPPER, "<SCRIPT type=\"x\">if (a<b) c();</Script >X"},
          // Blocks and line breaks end words; inline elements do not.
          {"<p>ab</p><p>cd</p>a<br>b a<span>b</span><td>x</td><TD>y</TD>", CAPITALIZE,
           "<p>Ab</p><p>Cd</p>A<br>B A<span>b</span><td>X</td><TD>Y</TD>"},
          {"a < b", UPPER, "A < B"},
          // UTF-8 text, a letter whose capital is longer, one outside the BMP.
          {"stra\xc3\x9f" "e \xcf\x89\xce\xbc\xce\xad\xce\xb3\xce\xb1", UPPER,
           "STRA\xc3\x9f" "E \xce\xa9\xce\x9c\xce\x88\xce\x93\xce\x91"},
          {"\xc9\x91x \xf0\x9f\x98\x80y", UPPER, "\xe2\xb1\xadX \xf0\x9f\x98\x80Y"},
          {"a\xf0\x9f\x98\x80" "b", CAPITALIZE, "A\xf0\x9f\x98\x80" "B"},
      },
      Fragment);
}

TEST(HtmlCase, ReferencesStayReferences) {
  ExpectCases(RichFormat::HTML,
              {
                  {"caf&eacute; &amp; &lt;b&gt; &#233;&#xe9;&#XE9;&#xE9; &quot;q&quot;", UPPER,
                   "CAF&Eacute; &amp; &lt;B&gt; &#201;&#xc9;&#XC9;&#xC9; &quot;Q&quot;"},
                  {"&Agrave;&Omega;&OElig;", LOWER, "&agrave;&omega;&oelig;"},
                  // A letter whose new case has no name becomes a number.
                  {"&fnof;", UPPER, "&#401;"},
                  {"&szlig;&nbsp;x", CAPITALIZE, "&szlig;&nbsp;X"},
                  // A reference is one letter of its word.
                  {"h&eacute;llo w&#79;rld", CAPITALIZE, "H&eacute;llo W&#111;rld"},
                  // An '&' that starts no reference is text.
                  {"a & b", UPPER, "A & B"},
                  {"&#x1F600;x", UPPER, "&#x1F600;X"},
              },
              Fragment);
}

// The offsets that a result's header gives, in its order.
std::vector<size_t> Offsets(const std::string& block) {
  std::vector<size_t> v;
  for (const char* key : {"StartHTML:", "EndHTML:", "StartFragment:", "EndFragment:", "StartSelection:",
                          "EndSelection:"}) {
    const size_t at = block.find(key);
    if (at != std::string::npos) v.push_back(std::stoul(block.substr(at + strlen(key))));
  }
  return v;
}

TEST(HtmlCase, HeaderOffsetsAreRecomputed) {
  // Capital alpha (three bytes) lower-cases to alpha (two), and alpha
  // upper-cases back: the fragment's length changes.
  const std::string shrink = "\xe2\xb1\xad\xe2\xb1\xad\xe2\xb1\xad <b>X</b>";
  const std::string grow = "\xc9\x91\xc9\x91 <b>x</b>";
  struct Row {
    std::string fragment;
    CaseChange change;
    bool selection;
    int width;
    std::string expected;
  };
  const Row rows[] = {
      {shrink, LOWER, false, 10, "\xc9\x91\xc9\x91\xc9\x91 <b>x</b>"},
      {shrink, LOWER, true, 10, "\xc9\x91\xc9\x91\xc9\x91 <b>x</b>"},
      {grow, UPPER, true, 10, "\xe2\xb1\xad\xe2\xb1\xad <b>X</b>"},
      {grow, UPPER, false, 0, "\xe2\xb1\xad\xe2\xb1\xad <b>X</b>"},
      {shrink, LOWER, true, 0, "\xc9\x91\xc9\x91\xc9\x91 <b>x</b>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fragment + (r.selection ? " with selection, width " : ", width ") + std::to_string(r.width));
    const std::string in = CfHtml(r.fragment, r.selection, r.width);
    const RichRun run = ChangeRich(RichFormat::HTML, in, r.change);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(OneResultFault(RichFormat::HTML, in, r.change, run), "");
    const std::vector<size_t> o = Offsets(run.bytes);
    ASSERT_EQ(o.size(), r.selection ? 6u : 4u);
    EXPECT_EQ(run.bytes.substr(o[0], 6), "<html>");
    EXPECT_EQ(o[1], run.bytes.size());
    EXPECT_EQ(run.bytes.substr(o[2], o[3] - o[2]), r.expected);
    if (r.selection) {
      EXPECT_EQ(run.bytes.substr(o[4], o[5] - o[4]), r.expected);
    }
    if (r.width == 10) {
      EXPECT_EQ(run.bytes.size() + r.fragment.size(), in.size() + r.expected.size());
    }
  }
}

TEST(HtmlCase, UnpaddedOffsetsGrowAFieldWhenTheyNeedIt) {
  // Enough growth that EndHTML and EndFragment pass a power of ten.
  std::string fragment;
  while (fragment.size() < 800) fragment += "\xc9\x91";
  const std::string in = CfHtml(fragment, false, 0);
  ASSERT_LT(Offsets(in)[1], 1000u);
  const RichRun run = ChangeRich(RichFormat::HTML, in, UPPER);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(OneResultFault(RichFormat::HTML, in, UPPER, run), "");
  const std::vector<size_t> o = Offsets(run.bytes);
  ASSERT_EQ(o.size(), 4u);
  EXPECT_GE(o[1], 1000u);
  EXPECT_EQ(o[1], run.bytes.size());
  EXPECT_EQ(run.bytes.substr(o[0], 6), "<html>");
  EXPECT_EQ(run.bytes.substr(o[3], 18), "<!--EndFragment-->");
  EXPECT_EQ(run.bytes.substr(o[2] - 20, 20), "<!--StartFragment-->");
}

TEST(HtmlCase, TextOutsideTheFragmentStays) {
  const std::string in = CfHtml("in", true, 10, "outside ");
  const RichRun run = ChangeRich(RichFormat::HTML, in, UPPER);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.bytes, CfHtml("IN", true, 10, "outside "));
  EXPECT_EQ(run.reading, u"IN");
}

TEST(HtmlCase, RefusesWhatItCannotReadSafely) {
  const std::string good = CfHtml("<b>ab</b>");
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  const size_t fragment = Offsets(good)[2];
  char insideTag[32];
  snprintf(insideTag, sizeof insideTag, "StartFragment:%010zu", fragment + 1);
  char pastEnd[32];
  snprintf(pastEnd, sizeof pastEnd, "EndHTML:%010zu", good.size() + 1);
  const std::string refused[] = {
      "",
      "<html>no header</html>",
      replaced("Version:0.9\r\n", ""),
      replaced("EndFragment:", "EndFragmnt:"),
      replaced("StartHTML:0", "StartHTML:-"),
      replaced("StartHTML:", "StartHTML: "),
      pastEnd,
      replaced("StartFragment:" + good.substr(good.find("StartFragment:") + 14, 10), insideTag),
      replaced("StartFragment:", "StartSelection:0000000001\r\nStartFragment:"),
      CfHtml("&foo; x"),
      CfHtml("&amp x"),
      CfHtml("&#xZZ; x"),
      CfHtml("&#0; x"),
      CfHtml("&#xD800; x"),
      CfHtml("&#12345678901; x"),
      CfHtml("a<!-- open"),
      CfHtml("a<b class=\"x>"),
      CfHtml("<script>never closed"),
      CfHtml("bad \xc3 utf-8"),
      CfHtml("overlong \xc0\xaf"),
      CfHtml("surrogate \xed\xa0\x80"),
  };
  for (const std::string& in : refused) {
    SCOPED_TRACE(in);
    EXPECT_FALSE(ChangeRich(RichFormat::HTML, in, UPPER).ok);
    EXPECT_FALSE(ReadRich(RichFormat::HTML, in).ok);
  }
  ASSERT_TRUE(ChangeRich(RichFormat::HTML, good, UPPER).ok);
}

// Random documents from pieces of every kind the readers know, changed
// four ways: the one-result rule holds for each.
std::string RandomRtf(std::mt19937& rng) {
  static const char* const pieces[] = {
      "hello", "World", " ", "mIxEd", "\\b ", "\\b0 ", "\\i ", "{\\ul ", "}", "{", "\\par ", "\\tab ",
      "\\'e9", "\\'c9", "\\'83", "\\'ff", "\xe9", "\\u1072?", "\\u-191\\'82\\'81", "\\uc0 ", "\\uc2 ", "\\uc1 ",
      "{\\*\\bkmkstart a}", "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}", "{\\pict 0a0b}",
      "\\f1 ", "\\f0 ", "\\'82\\'81", "\\'82a", "\x83\x9f", "\\\\", "\\{", "\\~", "\r\n", "\\cell ", "\\u-10179?",
  };
  std::string s = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset128 Gothic;}}";
  int open = 0;
  const int n = static_cast<int>(rng() % 60);
  for (int i = 0; i < n; ++i) {
    const char* p = pieces[rng() % (sizeof pieces / sizeof pieces[0])];
    if (p[0] == '}' && open == 0) continue;
    if (p[0] == '{' && p[1] == 0 && open > 20) continue;
    if (p[0] == '{' && p[1] != '\\') ++open;
    if (p[0] == '{' && p[1] == '\\' && p[2] == 'u') ++open;
    if (p[0] == '}') --open;
    s += p;
  }
  while (open-- > 0) s += "}";
  return s + "}";
}

std::string RandomHtml(std::mt19937& rng) {
  static const char* const pieces[] = {
      "hello", "World", " ", "mIxEd", "<b>", "</b>", "<i>", "</i>", "<p>", "</p>", "<br>", "<!-- c -->",
      "&eacute;", "&Eacute;", "&amp;", "&#233;", "&#xC9;", "&fnof;", "\xc3\xa9", "\xc4\xb1", "\xc9\x91",
      "\xf0\x9f\x98\x80", "<a href=\"Link\">", "</a>", "<script>x<y</script>", "<style>p{}</style>", "\r\n", "&nbsp;",
      "<span style='A'>", "</span>", "&szlig;", "\xcf\x82",
  };
  std::string s;
  const int n = static_cast<int>(rng() % 60);
  for (int i = 0; i < n; ++i) s += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
  return CfHtml(s, (rng() & 1) != 0, (rng() & 2) != 0 ? 10 : 0);
}

// A run of text of every length up to two lanes and more, with markup
// right after it that has letters of its own (a control word, a
// destination, a tag) or 8-bit text: the run changes up to its last letter,
// the markup within a lane's reach of its end not at all, and the text after
// the markup goes on the run's word.
TEST(RichCase, RunsOfEveryLengthStopAtTheirMarkup) {
  const std::string letters = "aBcDeFgHiJkLmNoPqRsTuVwXyZaBcDeFgHiJkL";
  for (size_t n = 1; n <= letters.size(); ++n) {
    const std::string run = letters.substr(0, n);
    std::string upper = run, capital = run;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    for (size_t i = 0; i < capital.size(); ++i)
      capital[i] = static_cast<char>(i == 0 ? toupper(capital[i]) : tolower(capital[i]));
    SCOPED_TRACE(n);
    const struct {
      RichFormat format;
      std::string in, upper, capitalized;
    } rows[] = {
        {RichFormat::RTF, "{\\rtf1 " + run + "\\b bold\\b0}", "{\\rtf1 " + upper + "\\b BOLD\\b0}",
         "{\\rtf1 " + capital + "\\b bold\\b0}"},
        {RichFormat::RTF, "{\\rtf1 " + run + "{\\*\\x kept}}", "{\\rtf1 " + upper + "{\\*\\x kept}}",
         "{\\rtf1 " + capital + "{\\*\\x kept}}"},
        {RichFormat::HTML, CfHtml(run + "<span class=\"keep\">x</span>"),
         CfHtml(upper + "<span class=\"keep\">X</span>"), CfHtml(capital + "<span class=\"keep\">x</span>")},
        {RichFormat::HTML, CfHtml(run + "\xc3\xa9t\xc3\xa9"), CfHtml(upper + "\xc3\x89T\xc3\x89"),
         CfHtml(capital + "\xc3\xa9t\xc3\xa9")},
    };
    for (const auto& row : rows) {
      const RichRun up = ChangeRich(row.format, row.in, UPPER);
      const RichRun cap = ChangeRich(row.format, row.in, CAPITALIZE);
      ASSERT_TRUE(up.ok && cap.ok) << row.in;
      EXPECT_EQ(up.bytes, row.upper);
      EXPECT_EQ(cap.bytes, row.capitalized);
    }
  }
}

TEST(RichCase, RandomDocumentsKeepTheOneResultRule) {
  std::mt19937 rng(29);
  for (int i = 0; i < 2000; ++i) {
    const RichFormat format = i % 2 == 0 ? RichFormat::RTF : RichFormat::HTML;
    const std::string in = format == RichFormat::RTF ? RandomRtf(rng) : RandomHtml(rng);
    for (CaseChange change : {UPPER, LOWER, INVERT, CAPITALIZE}) {
      SCOPED_TRACE(std::string(ChangeName(change)) + ": " + in);
      const RichRun run = ChangeRich(format, in, change);
      ASSERT_TRUE(run.ok);
      ASSERT_EQ(OneResultFault(format, in, change, run), "");
    }
  }
}

// Every allocation refused in turn (the result, the reading, the
// replacements kept aside, the wider header): false and nothing, never a
// leak or a part; then the same result as with memory.
TEST(RichCase, NoMemoryGivesNothing) {
  const std::pair<RichFormat, std::string> blocks[] = {
      {RichFormat::RTF, "{\\rtf1\\ansi \\'83x \\'83y}"},
      {RichFormat::HTML, CfHtml(std::string(600, 'a') + "\xc9\x91", false, 0)},
  };
  for (const auto& [format, in] : blocks) {
    SCOPED_TRACE(in.substr(0, 40));
    const RichRun expected = ChangeRich(format, in, UPPER);
    ASSERT_TRUE(expected.ok);
    int refusals = 0;
    for (int n = 0; n < 20; ++n) {
      FailAllocationAfter(n);
      const RichRun run = ChangeRich(format, in, UPPER);
      FailAllocationAfter(-1);
      if (!run.ok) {
        ++refusals;
        continue;
      }
      EXPECT_EQ(run.bytes, expected.bytes);
      EXPECT_EQ(run.reading, expected.reading);
      break;
    }
    EXPECT_GE(refusals, 3) << "the result, the reading and a replacement kept aside";
  }
}

TEST(RichCase, ReadingIsOptional) {
  const std::string in = "{\\rtf1 abc}";
  RichBytes bytes{};
  ASSERT_TRUE(ChangeRtfCase(in.data(), in.size(), UPPER, &bytes, nullptr));
  EXPECT_EQ(std::string(bytes.data, bytes.size), "{\\rtf1 ABC}");
  EXPECT_EQ(bytes.data[bytes.size], 0);
  free(bytes.data);
}

}  // namespace
