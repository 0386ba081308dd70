// The lookup routine against the simulated desktop: packing and encoding of
// the query text, the URL of each profile, the shell call, the returned
// copy, and every allocation failure.
#include "plugins/lookup/lookup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/sim/codepage.h"
#include "platform/sim/shell.h"
#include "plugins/lookup/heap.h"
#include "tests/support/text_convert.h"

namespace {

using lookup::LookupProfile;

// Owns a block from the plug-ins' heap for the length of a test.
template <class Char>
struct BasicBlock {
  Char* p;
  explicit BasicBlock(Char* block) : p(block) {}
  ~BasicBlock() { lookup::Release(p); }
  BasicBlock(const BasicBlock&) = delete;
  BasicBlock& operator=(const BasicBlock&) = delete;
};
using Block = BasicBlock<char>;
using WideBlock = BasicBlock<char16_t>;

// A code page 1252 text as the system widens it.
std::u16string Widened(const std::string& text) {
  std::u16string wide;
  for (char c : text) wide += sim::Cp1252Character(static_cast<unsigned char>(c));
  return wide;
}

std::string Packed(const std::string& text) {
  Block packed(lookup::PackQueryText(text.c_str()));
  return packed.p ? std::string(packed.p) : "<null>";
}

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetShell();
    lookup::FailAllocationAfter(-1);
  }
  void TearDown() override {
    lookup::FailAllocationAfter(-1);
    EXPECT_EQ(lookup::LiveBlocks(), 0);
  }
};

struct PackCase {
  const char* text;
  const char* packed;
};

const PackCase PACK_CASES[] = {
    // White space: the leading run goes, an inner run is one '+', so is a trailing one.
    {"  hello   world  ", "hello+world+"},
    {"a\tb\r\nc", "a+b+c"},
    {"\f\n\r\t x", "x"},
    {"x\n", "x+"},
    {"", ""},
    {" \t\r\n\f ", ""},
    // Vertical tab is no white space, so it is encoded like any other control.
    {"a\vb", "a%0Bb"},
    // Bytes that would otherwise change what the URL asks for.
    {"x++ & y#", "x%2B%2B+%26+y%23"},
    {"a+ b", "a%2B+b"},
    {"+ +", "%2B+%2B"},
    {"C++", "C%2B%2B"},
    {"AT&T", "AT%26T"},
    {"%41", "%2541"},
    {"why?", "why%3F"},
    {"a=b;c/d:e@f", "a%3Db%3Bc%2Fd%3Ae%40f"},
    {"\"quoted\" 'text'", "%22quoted%22+%27text%27"},
    {"<a href>", "%3Ca+href%3E"},
    {"back\\slash|pipe^caret`", "back%5Cslash%7Cpipe%5Ecaret%60"},
    {"[x]{y}!$*(),", "%5Bx%5D%7By%7D%21%24%2A%28%29%2C"},
    {"\x7F\x01\x1F", "%7F%01%1F"},
    // Unreserved characters stand for themselves.
    {"AZaz09-._~", "AZaz09-._~"},
    // Bytes above 127 are code page 1252, sent as UTF-8.
    {"M\xFC"
     "ller",
     "M%C3%BCller"},
    {"  C++  &  M\xFC"
     "ller ",
     "C%2B%2B+%26+M%C3%BCller+"},
    {"\x80 5", "%E2%82%AC+5"},
    {"Stra\xDF"
     "e \xC4rger",
     "Stra%C3%9Fe+%C3%84rger"},
    {"\xA0", "%C2%A0"},
    {"\xFF", "%C3%BF"},
    {"\x81\x8D\x8F\x90\x9D", "%C2%81%C2%8D%C2%8F%C2%90%C2%9D"},
};

std::string Packed(const std::u16string& text) {
  Block packed(lookup::PackQueryText(text.c_str()));
  return packed.p ? std::string(packed.p) : "<null>";
}

// Both roads: the 8-bit text, and the same text as UTF-16.
TEST_F(LookupTest, PacksAndEncodesTheTableOfCases) {
  for (const PackCase& c : PACK_CASES) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    EXPECT_EQ(Packed(c.text), c.packed);
    EXPECT_EQ(Packed(Widened(c.text)), c.packed) << "UTF-16";
  }
}

// Texts no 8-bit code page holds reach the URL whole, as UTF-8.
TEST_F(LookupTest, PacksUnicodeTextAsItsUtf8) {
  const struct {
    const char* name;
    std::u16string text;
    const char* packed;
  } cases[] = {
      {"cjk", u"\u65e5\u672c\u8a9e", "%E6%97%A5%E6%9C%AC%E8%AA%9E"},
      {"greek and emoji", u"\u03a9\u03bc\u03ad\u03b3\u03b1 \U0001F600", "%CE%A9%CE%BC%CE%AD%CE%B3%CE%B1+%F0%9F%98%80"},
      {"cyrillic around spaces", u"  \u041e\u0442\u0447\u0451\u0442\t\u2713 ",
       "%D0%9E%D1%82%D1%87%D1%91%D1%82+%E2%9C%93+"},
      {"clef and ampersand", u"a\U0001D11E&b", "a%F0%9D%84%9E%26b"},
      // No UTF-8 carries a lone surrogate: the query asks for U+FFFD there.
      {"lone high surrogate", std::u16string(u"x") + char16_t(0xD83D) + u"y", "x%EF%BF%BDy"},
      {"lone low surrogate at the end", std::u16string(u"x ") + char16_t(0xDE00), "x+%EF%BF%BD"},
      {"reversed pair", std::u16string(1, char16_t(0xDE00)) + char16_t(0xD83D), "%EF%BF%BD%EF%BF%BD"},
      {"beyond the code page's C1 gap", u"\u0081\u20ac", "%C2%81%E2%82%AC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Packed(c.text), c.packed);
  }
}

// The UTF-8 of one character, percent-encoded, built without the code under test.
std::string PercentEncodedUtf8(char16_t c) {
  std::string out;
  char hex[4];
  for (unsigned char b : textconv::Utf8(std::u16string(1, c))) {
    snprintf(hex, sizeof hex, "%%%02X", b);
    out += hex;
  }
  return out;
}

TEST_F(LookupTest, EncodesEveryByteBetweenWords) {
  const std::string spaces = "\t\n\f\r ";
  const std::string unreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const char byte = static_cast<char>(b);
    std::string middle;
    if (spaces.find(byte) != std::string::npos)
      middle = "+";
    else if (unreserved.find(byte) != std::string::npos)
      middle = std::string(1, byte);
    else
      middle = PercentEncodedUtf8(sim::Cp1252Character(static_cast<unsigned char>(b)));
    EXPECT_EQ(Packed(std::string("a") + byte + "z"), "a" + middle + "z");
  }
}

// Undoes the query encoding: "%XX" is a byte, '+' a space.
std::string Decoded(const std::string& packed) {
  std::string out;
  for (size_t i = 0; i < packed.size(); ++i) {
    if (packed[i] == '+') {
      out += ' ';
    } else if (packed[i] == '%') {
      out += static_cast<char>(std::stoi(packed.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += packed[i];
    }
  }
  return out;
}

TEST_F(LookupTest, RandomTextsDecodeToTheirFoldedUtf8) {
  std::mt19937 random(20240229);
  // Mostly white space and characters with a meaning in URLs, some of everything.
  const std::string common = " \t\r\n\f\v+&#%?=/a~";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int length = random() % 24;
    for (int i = 0; i < length; ++i)
      text += random() % 2 ? common[random() % common.size()] : static_cast<char>(1 + random() % 255);
    SCOPED_TRACE(testing::PrintToString(text));

    // The same text folded by a plain reading of the rule, then as UTF-8.
    std::string folded;
    bool pending = false;
    for (char ch : text) {
      if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f') {
        pending = !folded.empty();
        continue;
      }
      if (pending) folded += ' ';
      pending = false;
      const char16_t c = sim::Cp1252Character(static_cast<unsigned char>(ch));
      folded += Decoded(PercentEncodedUtf8(c));
    }
    if (pending) folded += ' ';

    const std::string packed = Packed(text);
    for (size_t i = 0; i < packed.size(); ++i) {
      const char c = packed[i];
      if (c == '%') {
        ASSERT_LT(i + 2, packed.size());
        ASSERT_TRUE(isxdigit(static_cast<unsigned char>(packed[i + 1])) && !islower(packed[i + 1]) &&
                    isxdigit(static_cast<unsigned char>(packed[i + 2])) && !islower(packed[i + 2]))
            << packed;
        i += 2;
      } else {
        ASSERT_TRUE(isalnum(static_cast<unsigned char>(c)) || strchr("-._~+", c)) << packed;
      }
    }
    EXPECT_EQ(Decoded(packed), folded);
  }
}

struct UrlCase {
  const LookupProfile* profile;
  const char* text;
  const char* url;
};

const UrlCase URL_CASES[] = {
    {&lookup::PROFILE_WEB_SEARCH, "", "https://www.google.com/search?sourceid=navclient&ie=UTF-8&oe=UTF-8&q="},
    {&lookup::PROFILE_WEB_SEARCH, " \r\n ", "https://www.google.com/search?sourceid=navclient&ie=UTF-8&oe=UTF-8&q="},
    {&lookup::PROFILE_WEB_SEARCH,
     "  C++  &  M\xFC"
     "ller ",
     "https://www.google.com/search?sourceid=navclient&ie=UTF-8&oe=UTF-8&q=C%2B%2B+%26+M%C3%BCller+"},
    {&lookup::PROFILE_DICT, "",
     "https://dict.leo.org/?search="
     "&searchLoc=0&relink=on&spellToler=std&sectHdr=on&tableBorder=1&cmpType=relaxed&lang=de"},
    {&lookup::PROFILE_DICT, "\t",
     "https://dict.leo.org/?search="
     "&searchLoc=0&relink=on&spellToler=std&sectHdr=on&tableBorder=1&cmpType=relaxed&lang=de"},
    {&lookup::PROFILE_DICT, "look up#x",
     "https://dict.leo.org/?search=look+up%23x"
     "&searchLoc=0&relink=on&spellToler=std&sectHdr=on&tableBorder=1&cmpType=relaxed&lang=de"},
};

TEST_F(LookupTest, OpensTheQueryUrlOfEachProfileOnce) {
  for (const UrlCase& c : URL_CASES)
    for (bool wide : {false, true}) {
      SCOPED_TRACE(std::string(c.profile->title) + " / " + testing::PrintToString(std::string(c.text)) +
                   (wide ? " (UTF-16)" : ""));
      sim::ResetShell();
      const std::u16string wideText = Widened(c.text);
      Block copy(wide ? nullptr : lookup::RunLookup(*c.profile, c.text));
      WideBlock wideCopy(wide ? lookup::RunLookup(*c.profile, wideText.c_str()) : nullptr);
      ASSERT_TRUE(wide ? wideCopy.p != nullptr : copy.p != nullptr);
      ASSERT_EQ(sim::ShellCalls().size(), 1u);
      const sim::ShellCall& call = sim::ShellCalls()[0];
      EXPECT_EQ(call.owner, nullptr);
      EXPECT_EQ(call.verb, std::optional<std::string>("open"));
      EXPECT_EQ(call.file, std::optional<std::string>(c.url));
      EXPECT_EQ(call.parameters, std::nullopt);
      EXPECT_EQ(call.directory, std::nullopt);
      EXPECT_EQ(call.show, 1);
    }
}

// Words of `word` with spaces between, `units` UTF-16 units in all.
std::u16string LongText(const std::u16string& word, size_t units) {
  std::u16string text;
  while (text.size() < units) text += (text.empty() ? u"" : u" ") + word;
  text.resize(units);
  return text;
}

bool StartsWith(const std::string& s, const std::string& start) { return s.compare(0, start.size(), start) == 0; }

// A text too long for one URL: the query is the longest start of the whole
// packed text that fits and ends between two of the text's characters. A
// text that fits is not cut.
TEST_F(LookupTest, LongTextsAreCutAfterTheirLastWholeCharacterThatFits) {
  const struct {
    const char16_t* word;
    bool ansi;  // also by the 8-bit road (the word is in code page 1252)
  } words[] = {{u"lorem", true}, {u"caf\u00e9", true}, {u"\u65e5\u672c\u8a9e", false},
               {u"\U0001F600\u03a9", false}, {u"a#%&+", true}};
  for (const LookupProfile* profile : {&lookup::PROFILE_WEB_SEARCH, &lookup::PROFILE_DICT})
    for (const auto& w : words)
      for (size_t units : {700, 5000, 100000})
        for (bool wide : {true, false}) {
          if (!wide && !w.ansi) continue;
          const std::u16string text = LongText(w.word, units);
          std::string ansi;
          for (char16_t c : text) ansi += static_cast<char>(c == u'\u00e9' ? 0xE9 : c);
          SCOPED_TRACE(std::string(profile->title) + ", " + std::to_string(units) + " units of " +
                       Packed(std::u16string(w.word)) + (wide ? " (UTF-16)" : " (8-bit)"));
          sim::ResetShell();
          if (wide)
            WideBlock(lookup::RunLookup(*profile, text.c_str()));
          else
            Block(lookup::RunLookup(*profile, ansi.c_str()));
          ASSERT_EQ(sim::ShellCalls().size(), 1u);
          const std::string url = *sim::ShellCalls()[0].file;
          const std::string head = std::string("https://") + profile->host + profile->head;
          ASSERT_LE(url.size(), lookup::MAX_QUERY_URL_BYTES);
          ASSERT_TRUE(StartsWith(url, head)) << url;
          ASSERT_EQ(url.substr(url.size() - strlen(profile->tail)), profile->tail);
          const std::string query = url.substr(head.size(), url.size() - head.size() - strlen(profile->tail));
          const std::string whole = Packed(text);
          ASSERT_TRUE(StartsWith(whole, query));
          if (query.size() == whole.size()) {
            EXPECT_LE(head.size() + whole.size() + strlen(profile->tail), lookup::MAX_QUERY_URL_BYTES);
            continue;
          }
          // The cut is at a character: what follows starts one, and it does
          // not fit.
          const std::string next = whole.substr(query.size(), 12);
          const unsigned char byte = next[0] == '%' ? static_cast<unsigned char>(std::stoi(next.substr(1, 2), nullptr, 16))
                                                    : static_cast<unsigned char>(next[0]);
          EXPECT_NE(byte & 0xC0, 0x80) << "cut inside a character before " << next;
          const size_t nextSize = next[0] != '%' ? 1 : byte < 0x80 ? 3 : byte < 0xE0 ? 6 : byte < 0xF0 ? 9 : 12;
          EXPECT_GT(url.size() + nextSize, lookup::MAX_QUERY_URL_BYTES) << "a whole character more would fit";
        }
}

TEST_F(LookupTest, ReturnsAnUnchangedCopyWhetherOrNotTheShellSucceeds) {
  const std::string texts[] = {"", "  lead and trail \r\n", "\t",
                               "C++ & M\xFC"
                               "ller",
                               "a\vb#%41?"};
  for (bool shellFails : {false, true}) {
    sim::FailShell(shellFails);
    for (const std::string& text : texts) {
      SCOPED_TRACE(testing::PrintToString(text) + (shellFails ? " (shell fails)" : ""));
      Block copy(lookup::RunLookup(lookup::PROFILE_DICT, text.c_str()));
      ASSERT_NE(copy.p, nullptr);
      EXPECT_NE(copy.p, text.c_str());
      EXPECT_EQ(std::string(copy.p), text);
    }
  }
}

// The Unicode road hands back every unit as it came, lone surrogates
// included, while its URL stands for the text.
TEST_F(LookupTest, UnicodeRoadReturnsAnUnchangedCopyAndOpensItsUtf8) {
  const std::u16string texts[] = {u"", u"\u65e5\u672c\u8a9e", u"\u03a9\u03bc\u03ad\u03b3\u03b1 \U0001F600",
                                  u"\tone  two\r\nthree\n",
                                  std::u16string(u"a") + char16_t(0xDC00) + u" " + char16_t(0xD800)};
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(Packed(text)));
    sim::ResetShell();
    WideBlock copy(lookup::RunLookup(lookup::PROFILE_WEB_SEARCH, text.c_str()));
    ASSERT_NE(copy.p, nullptr);
    EXPECT_NE(copy.p, text.c_str());
    EXPECT_EQ(std::u16string(copy.p), text);
    ASSERT_EQ(sim::ShellCalls().size(), 1u);
    EXPECT_EQ(sim::ShellCalls()[0].file,
              std::optional<std::string>("https://www.google.com/search?sourceid=navclient&ie=UTF-8&oe=UTF-8&q=" +
                                         Packed(text)));
  }
}

TEST_F(LookupTest, TwoCallsGiveTwoBlocksThatOutliveEachOther) {
  char* first = lookup::RunLookup(lookup::PROFILE_WEB_SEARCH, "same");
  Block second(lookup::RunLookup(lookup::PROFILE_WEB_SEARCH, "same"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second.p, nullptr);
  EXPECT_NE(first, second.p);
  lookup::Release(first);
  EXPECT_STREQ(second.p, "same");
}

TEST_F(LookupTest, NullTextOpensNothing) {
  EXPECT_EQ(lookup::RunLookup(lookup::PROFILE_WEB_SEARCH, static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(lookup::RunLookup(lookup::PROFILE_WEB_SEARCH, static_cast<const char16_t*>(nullptr)), nullptr);
  EXPECT_TRUE(sim::ShellCalls().empty());
}

// Every allocation of a call made to fail in turn: the call returns null,
// opens nothing and leaves no block behind. An ASCII text is its own UTF-8
// and needs no conversion buffer.
TEST_F(LookupTest, EachAllocationFailureReturnsNullAndLeavesNothing) {
  const struct {
    const char* text;
    int allocations;  // copy, [UTF-8,] packed text, URL
  } cases[] = {{"", 3},
               {"plain words", 3},
               {"M\xFC"
                "ller",
                4}};
  for (const auto& c : cases) {
    for (int failing = 0;; ++failing) {
      SCOPED_TRACE(testing::PrintToString(std::string(c.text)) + " failing allocation " + std::to_string(failing));
      sim::ResetShell();
      lookup::FailAllocationAfter(failing);
      char* copy = lookup::RunLookup(lookup::PROFILE_WEB_SEARCH, c.text);
      if (lookup::AllocationAttempts() <= failing) {
        ASSERT_NE(copy, nullptr);
        EXPECT_STREQ(copy, c.text);
        EXPECT_EQ(sim::ShellCalls().size(), 1u);
        lookup::Release(copy);
        EXPECT_EQ(failing, c.allocations);
        break;
      }
      EXPECT_EQ(copy, nullptr);
      EXPECT_TRUE(sim::ShellCalls().empty());
      EXPECT_EQ(lookup::LiveBlocks(), 0);
      ASSERT_LT(failing, 10);
    }
  }
}

// The Unicode road always converts: copy, UTF-8, packed text, URL.
TEST_F(LookupTest, EachAllocationFailureOfTheUnicodeRoadReturnsNullAndLeavesNothing) {
  const std::u16string texts[] = {u"", u"plain", u"\u65e5\u672c \U0001F600"};
  for (const std::u16string& text : texts) {
    for (int failing = 0;; ++failing) {
      SCOPED_TRACE(Packed(text) + " failing allocation " + std::to_string(failing));
      sim::ResetShell();
      lookup::FailAllocationAfter(failing);
      char16_t* copy = lookup::RunLookup(lookup::PROFILE_DICT, text.c_str());
      if (lookup::AllocationAttempts() <= failing) {
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(std::u16string(copy), text);
        EXPECT_EQ(sim::ShellCalls().size(), 1u);
        lookup::Release(copy);
        EXPECT_EQ(failing, 4);
        break;
      }
      EXPECT_EQ(copy, nullptr);
      EXPECT_TRUE(sim::ShellCalls().empty());
      EXPECT_EQ(lookup::LiveBlocks(), 0);
      ASSERT_LT(failing, 10);
    }
  }
}

}  // namespace
