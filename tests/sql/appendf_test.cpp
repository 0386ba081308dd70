// The formatted append: the conversions it shares with the C library checked
// against snprintf, and its own ones (%#s, %t, %D, %T, the 16-bit texts, %n,
// unknown letters). The date and time texts are those of the English (United
// States) locale, which Wine gives under LC_ALL=C and the simulation copies;
// the cross-built tests check the real calls against the same texts.
#include "plugins/sql/rstring.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/locale.h"
#if !defined(_WIN32)
#include "platform/sim/ansi.h"
#endif

namespace {

// Built from the stored length and not up to the first NUL, so that texts with NULs inside, as
// `%#s` and `%c` of 0 give, are compared whole.
std::string Text(const rstring& r) { return std::string(r.c_str(), std::size_t(r.length())); }

// The string starts empty, so the count that appendf returns must equal its final length; each
// test that goes through here checks that count as well as the text.
template <typename... Args>
std::string Formatted(const char* format, Args... args) {
  rstring s;
  const int n = s.appendf(format, args...);
  EXPECT_EQ(n, s.length());
  return Text(s);
}

// Two passes: snprintf with no buffer only reports the length n, then a buffer of n + 1 bytes
// takes the text and its closing NUL. The result is cut by n, so a NUL printed by `%c` stays in
// it.
template <typename... Args>
std::string Reference(const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  std::vector<char> out(std::size_t(n) + 1);
  std::snprintf(out.data(), out.size(), format, args...);
  return std::string(out.data(), std::size_t(n));
}

// Integer and text conversions, each with every value of its table.
const char* const INT_FORMATS[] = {"%d",    "%i",       "%5d",      "%-5d|",    "%05d",          "%+d",   "% d",
                                   "%+ d",  "%.3d",     "%.0d",     "%8.3d",    "%-+8.3d|",      "%.40d", "%50.40d",
                                   "%u",    "%x",       "%X",       "%#x",      "%#X",           "%o",    "%#o",
                                   "%#.5o", "%08.3x",   "%-#10x|",  "%#010x",   "%.0x",          "%hd",   "%hu",
                                   "%hx",   "%-+040d|", "%040.38d", "[%%%d%%]", "text %d and %x"};
// 65537 is 0x10001: its low 16 bits are 1, so the `%h` formats must print 1 where `%d` prints all
// of it. The magnitude of INT_MIN does not fit an int, which a plain negation of the value would
// miss.
const int INT_VALUES[] = {0, 1, -1, 42, -4711, 65537, INT_MIN, INT_MAX};

TEST(AppendfLikeSnprintf, Integers) {
  for (const char* format : INT_FORMATS) {
    for (int v : INT_VALUES) {
      SCOPED_TRACE(testing::Message() << format << " of " << v);
      // The word "and" marks the one format that reads two arguments. Another format with two
      // conversions needs that word too, or its second conversion would read an argument that was
      // not passed.
      if (std::strstr(format, "and"))
        EXPECT_EQ(Formatted(format, v, v), Reference(format, v, v));
      else
        EXPECT_EQ(Formatted(format, v), Reference(format, v));
    }
  }
}

// C asks for the zero that '#' forces even when precision 0 prints no digit;
// not every C library gives it.
TEST(AppendfLikeSnprintf, AlternateOctalZero) { EXPECT_EQ(Formatted("[%#.0o|%.0o|%#.0x|%#o]", 0, 0, 0, 0), "[0|||0]"); }

TEST(AppendfLikeSnprintf, SixtyFourAndLongIntegers) {
  struct Pair {
    const char* ours;
    const char* theirs;
  };
  // `I64` is the size prefix under test and snprintf knows it as `ll`, hence the two spellings.
  // Precisions of 64 and 66 ask for more digits than a 64-bit number has (22 in octal), so the
  // rest must be filled with zeros.
  const Pair formats[] = {{"%I64d", "%lld"},       {"%I64u", "%llu"},       {"%I64x", "%llx"},
                          {"%#I64X", "%#llX"},     {"%+30I64d", "%+30lld"}, {"%-70.66I64o|", "%-70.66llo|"},
                          {"%.64I64d", "%.64lld"}, {"%lld", "%lld"}};
  const long long values[] = {0, -1, LLONG_MIN, LLONG_MAX, 1234567890123LL};
  for (const Pair& f : formats) {
    for (long long v : values) {
      SCOPED_TRACE(testing::Message() << f.ours << " of " << v);
      EXPECT_EQ(Formatted(f.ours, v), Reference(f.theirs, v));
    }
  }
  // A long has 32 bits on Windows and 64 on Linux; the limits follow the build, so the size taken
  // from the argument list is tested at its real width.
  for (long v : {0L, -7L, LONG_MIN, LONG_MAX}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Formatted("%ld|%lx|%-12lu|", v, v, v), Reference("%ld|%lx|%-12lu|", v, v, v));
  }
}

TEST(AppendfLikeSnprintf, Reals) {
  const char* const formats[] = {"%f", "%.2f", "%10.3f",  "%-10.1e|", "%+e",   "%E",     "%g",
                                 "%G", "%.0f", "%010.2f", "% f",      "%.17g", "%.200f", "%300.10e"};
  // DBL_MAX has 309 digits before the point, so `%.200f` makes 309 + 1 + 200 = 510 characters of
  // it: the room needed depends on the value and not only on the width and precision.
  const double values[] = {0.0, -0.5, 3.14159265358979, 1e300, -1e-300, 123456789.0, DBL_MAX, -DBL_MIN};
  for (const char* format : formats) {
    for (double v : values) {
      SCOPED_TRACE(testing::Message() << format << " of " << v);
      EXPECT_EQ(Formatted(format, v), Reference(format, v));
    }
  }
  // '#' changes nothing for a real.
  EXPECT_EQ(Formatted("%#.0f|%#g", 3.0, 2.5), Reference("%.0f|%g", 3.0, 2.5));
}

TEST(AppendfLikeSnprintf, TextsAndCharacters) {
  const char* const formats[] = {"%s", "%10s", "%-10s|", "%.2s", "%10.2s", "%.0s", "<%s>"};
  const char* const values[] = {"", "hello", "a longer text than the width", "\xe9t\xe9"};
  for (const char* format : formats) {
    for (const char* v : values) {
      SCOPED_TRACE(testing::Message() << format << " of " << v);
      EXPECT_EQ(Formatted(format, v), Reference(format, v));
    }
  }
  // The value 0 prints a real NUL that counts as one character: `%5c` gives four blanks and the
  // NUL. `%hc` is compared with a plain `%c`.
  for (int c : {int('a'), int('Z'), 0xE9, 0}) {
    SCOPED_TRACE(c);
    EXPECT_EQ(Formatted("%c|%5c|%-3c|%hc", c, c, c, c), Reference("%c|%5c|%-3c|%c", c, c, c, c));
  }
  // Each star takes an int ahead of the value it belongs to, width before precision. The text is "
  // 42|42    |0007|      te|"; a star read out of turn would shift all the arguments after it.
  EXPECT_EQ(Formatted("%*d|%-*d|%.*d|%*.*s|", 6, 42, 6, 42, 4, 7, 8, 2, "text"),
            Reference("%*d|%-*d|%.*d|%*.*s|", 6, 42, 6, 42, 4, 7, 8, 2, "text"));
  // `%S` alone takes 16-bit text; the `h` turns it back to a narrow one.
  EXPECT_EQ(Formatted("%hs|%hS", "narrow", "too"), "narrow|too");
  // A negative width from '*' aligns left; a negative precision is none.
  EXPECT_EQ(Formatted("%*d|%.*s|", -6, 42, -1, "whole"), "42    |whole|");
}

TEST(AppendfLikeSnprintf, WidthsPastTheStackBuffer) {
  EXPECT_EQ(Formatted("%5000d|", -12), Reference("%5000d|", -12));
  EXPECT_EQ(Formatted("%-6000s|", "left"), Reference("%-6000s|", "left"));
  EXPECT_EQ(Formatted("%.5000f", 1.5), Reference("%.5000f", 1.5));
}

// A block as an rstring keeps it, for 16-bit text: the header counts 16-bit
// characters.
struct WideBlock {
  // The three counters take 12 bytes and `text` follows without a gap, so a pointer to `text`
  // finds the length at a fixed distance in front of it. Reordering the fields or adding one would
  // break that.
  int32_t length;
  int32_t capacity;
  int32_t references;
  char16_t text[16];
};

// Takes at most 16 characters, the room in `text`; a shorter text is followed by zeros, since the
// initializer clears the array. The returned block must outlive the use of its `text` pointer.
WideBlock MakeWideBlock(const std::u16string& s) {
  WideBlock b = {int32_t(s.size()), 0, 1, {}};
  std::memcpy(b.text, s.data(), s.size() * sizeof(char16_t));
  return b;
}

TEST(AppendfCountedText, HashSTakesTheLengthFromTheHeader) {
  const char bytes[] = {'a', 0, 'b', 0, 'c'};
  rstring s(bytes, bytes + 5);
  rstring out("> ");
  // The count is that of the appended characters alone: five from the header's length and the line
  // feed, without the "> " already there.
  EXPECT_EQ(out.appendf("%#s\n", s.c_str()), 6);
  EXPECT_EQ(Text(out), std::string("> a\0b\0c\n", 8));
  // Precision and width work on the counted text, NULs included: three characters are a, NUL, b,
  // and a width of 7 pads the five characters with two blanks.
  EXPECT_EQ(Formatted("[%#.3s]", s.c_str()), std::string("[a\0b]", 5));
  EXPECT_EQ(Formatted("[%#7s]", s.c_str()), std::string("[  a\0b\0c]", 9));
  EXPECT_EQ(Formatted("[%-#7s]", s.c_str()), std::string("[a\0b\0c  ]", 9));
  EXPECT_EQ(Formatted("[%#hS]", s.c_str()), std::string("[a\0b\0c]", 7));
}

// The expected texts are written out because C leaves a null `%s` undefined, and some libraries
// print "(null)". The pointers are typed variables so that the argument passed has the type the
// conversion reads.
TEST(AppendfCountedText, NullTextPrintsNothingButPads) {
  const char* none = nullptr;
  const char16_t* wideNone = nullptr;
  EXPECT_EQ(Formatted("[%s]", none), "[]");
  EXPECT_EQ(Formatted("[%5s]", none), "[     ]");
  EXPECT_EQ(Formatted("[%-3S]", wideNone), "[   ]");
  EXPECT_EQ(Formatted("[%#4s]", none), "[    ]");
}

TEST(AppendfCountedText, RecordsOfT) {
  // The text is at `chars`, or in `inlineChars` when `chars` is null; `length` alone says how much
  // of it prints. So 7 of "pointed text" gives "pointed", and a length of 0 prints nothing
  // whatever the inline characters hold.
  struct Record {
    const char* chars;
    int32_t length;
    char inlineChars[12];
  };
  const Record pointed = {"pointed text", 7, "unused"};
  const Record inlined = {nullptr, 6, "inline text"};
  const Record empty = {nullptr, 0, "ignored"};
  const Record* none = nullptr;
  EXPECT_EQ(Formatted("<%t>", &pointed), "<pointed>");
  EXPECT_EQ(Formatted("<%t>", &inlined), "<inline>");
  EXPECT_EQ(Formatted("<%t>", &empty), "<>");
  EXPECT_EQ(Formatted("<%t>", none), "<>");
  // Width and precision do not apply to records.
  EXPECT_EQ(Formatted("<%20.2t>", &pointed), "<pointed>");
}

TEST(AppendfWideText, ConvertedToTheCodePage) {
  const char16_t* text = u"h\u00e9llo \u20ac\u3042";
  // The explicit 5 keeps the NUL and the c behind it; built from the literal alone, the string
  // would end after three characters.
  const WideBlock counted = MakeWideBlock(std::u16string(u"ab\u00fc\u0000c", 5));
  // Code page 1252 has the euro sign at 0x80 but no hiragana, so that character becomes a question
  // mark.
  EXPECT_EQ(Formatted("%S", text), "h\xe9llo \x80?");
  EXPECT_EQ(Formatted("%ls|%ws", text, text), "h\xe9llo \x80?|h\xe9llo \x80?");
  EXPECT_EQ(Formatted("[%8.3S]", text), "[     h\xe9l]");
  // `%hC` takes a narrow character, as `%hS` takes a narrow text, hence the plain 'n' among the
  // 16-bit ones.
  EXPECT_EQ(Formatted("[%-4C][%lc][%wc][%hC]", u'\u00e9', u'\u20ac', u'x', 'n'), "[\xe9   ][\x80][x][n]");
  EXPECT_EQ(Formatted("[%#S][%#ls][%#.2ws]", counted.text, counted.text, counted.text),
            std::string("[ab\xfc\0c][ab\xfc\0c][ab]", 18));
}

#if !defined(_WIN32)
// The code page 932 of the simulated desktop: one 16-bit character becomes two
// bytes, and the estimate must still hold.
class AppendfDoubleByte : public testing::Test {
 protected:
  void SetUp() override { sim::SimulateAnsiCodePage(932); }
  // The code page is state of the simulation that outlasts the test; left at 932, it would change
  // the results of later tests that expect 1252.
  void TearDown() override { sim::SimulateAnsiCodePage(1252); }
};

TEST_F(AppendfDoubleByte, CharactersOfTwoBytesFitTheEstimate) {
  const char16_t* hiragana = u"\u3042\u3044\u3046";
  const WideBlock counted = MakeWideBlock(u"\u3042\u3044\u3046\u3048");
  EXPECT_EQ(Formatted("%S", hiragana), "\x82\xa0\x82\xa2\x82\xa4");
  EXPECT_EQ(Formatted("%#S", counted.text), "\x82\xa0\x82\xa2\x82\xa4\x82\xa6");
  // A precision counts bytes and never splits a character.
  EXPECT_EQ(Formatted("[%.3S]", hiragana), "[\x82\xa0]");
  // The width counts bytes too: three characters make six bytes, so a width of 7 adds a single
  // blank.
  EXPECT_EQ(Formatted("[%7S]", hiragana), "[ \x82\xa0\x82\xa2\x82\xa4]");
  // The expected text is split before the 'a' because a hex escape takes in all hex digits that
  // follow, and "\xa0a" would be read as one number.
  EXPECT_EQ(Formatted("%lc%lc%C", u'\u3042', u'a', u'\u3093'),
            "\x82\xa0"
            "a\x82\xf1");
  // A precision of 1 does not cut a single character: both of its bytes are printed.
  EXPECT_EQ(Formatted("[%.1lc]", u'\u3044'), "[\x82\xa2]");
}
#endif

// The fields run year, month, weekday, day, hour, minute, second, millisecond.
plat::SystemTime Afternoon() {
  // Tuesday, 5 March 2024, 14:07:09.250; the weekday field is left wrong on
  // purpose: the system takes the weekday from the date.
  return plat::SystemTime{2024, 3, 0, 5, 14, 7, 9, 250};
}

// Holds bare pointers, so the texts must live until the tests have run: literals do, and the long
// pictures are strings at namespace scope for that reason. `name` becomes part of the test's name
// and may hold only letters and digits.
struct LocaleCase {
  const char* name;
  const char* format;
  plat::SystemTime time;
  const char* expected;
};

class AppendfLocale : public testing::TestWithParam<LocaleCase> {};

TEST_P(AppendfLocale, DateAndTimeTexts) {
  const LocaleCase& c = GetParam();
  // The 17 behind the time shows that the conversion took exactly one argument, even where it
  // printed nothing.
  EXPECT_EQ(Formatted(c.format, &c.time, 17), c.expected);
}

// Five past midnight: the default time shows hour 0 as 12 AM, while the picture letter H shows it
// as 0.
const plat::SystemTime MORNING = {1999, 12, 5, 31, 0, 5, 0, 0};
// Month 13 here and hour 24 below are each one past the highest valid value; the other fields are
// valid, so nothing else can make the conversion fail.
const plat::SystemTime INVALID_MONTH = {2024, 13, 0, 5, 14, 7, 9, 0};
const plat::SystemTime INVALID_HOUR = {2024, 3, 0, 5, 24, 7, 9, 0};

// The picture is what stands between `%#D` and the closing '#': "dd" and 125 dots, exactly 127
// characters.
const std::string LONG_PICTURE = "%#Ddd" + std::string(125, '.') + "#|%d";
const std::string LONG_PICTURE_TEXT = "05" + std::string(125, '.') + "|17";
// Pictures are kept to 127 characters; a longer one prints nothing.
const std::string PICTURE_128 = "%#Ddd" + std::string(126, '.') + "#|%d";
// The longest names there are: September, a Wednesday.
const plat::SystemTime LONG_NAMES = {2024, 9, 0, 4, 8, 0, 0, 0};

// A '#' ends a picture and is not printed; without one the picture runs to the end of the format,
// so "PictureToTheEnd" prints no more than the year. Quotes keep letters as they are: HH'h'mm
// gives 14h07.
INSTANTIATE_TEST_SUITE_P(
    UnitedStates, AppendfLocale,
    testing::Values(LocaleCase{"DefaultDate", "[%D]%d", Afternoon(), "[3/5/2024]17"},
                    LocaleCase{"DefaultTime", "[%T]%d", Afternoon(), "[2:07:09 PM]17"},
                    LocaleCase{"MidnightTime", "[%T]%d", MORNING, "[12:05:00 AM]17"},
                    LocaleCase{"DatePicture", "[%#Ddd.MM.yyyy#]%d", Afternoon(), "[05.03.2024]17"},
                    LocaleCase{"NamesInPicture", "[%#Ddddd, MMMM d, yy#]%d", Afternoon(), "[Tuesday, March 5, 24]17"},
                    LocaleCase{"ShortNames", "[%#Dddd MMM#]%d", MORNING, "[Fri Dec]17"},
                    LocaleCase{"TimePictureWithQuote", "[%#THH'h'mm ss tt#]%d", Afternoon(), "[14h07 09 PM]17"},
                    LocaleCase{"TimePictureShort", "[%#TH:m:s t#]%d", MORNING, "[0:5:0 A]17"},
                    LocaleCase{"PictureToTheEnd", "[%#Dyyyy", Afternoon(), "[2024"},
                    LocaleCase{"InvalidDatePrintsNothing", "[%D]%d", INVALID_MONTH, "[]17"},
                    LocaleCase{"InvalidTimePrintsNothing", "[%T]%d", INVALID_HOUR, "[]17"},
                    LocaleCase{"Picture127", LONG_PICTURE.c_str(), Afternoon(), LONG_PICTURE_TEXT.c_str()},
                    LocaleCase{"PictureTooLong", PICTURE_128.c_str(), Afternoon(), "|17"},
                    LocaleCase{"LongNames", "[%#DMMMMdddd#]%d", LONG_NAMES, "[SeptemberWednesday]17"}),
    [](const testing::TestParamInfo<LocaleCase>& i) { return std::string(i.param.name); });

// Each of the two null times still uses up its argument; otherwise `%d` would not reach the 3.
TEST(AppendfLocale, NullTimePrintsNothing) {
  const plat::SystemTime* none = nullptr;
  EXPECT_EQ(Formatted("[%D%T]%d", none, none, 3), "[]3");
}

TEST(AppendfEngine, UnknownLettersPrintNothingAndTakeNoArgument) {
  EXPECT_EQ(Formatted("a%yb%dc", 42), "ab42c");
  EXPECT_EQ(Formatted("[%5y]%s", "next"), "[]next");
  EXPECT_EQ(Formatted("%Lf|%d", 7), "f|7");
  EXPECT_EQ(Formatted("%I32d|%d", 7), "32d|7");
  EXPECT_EQ(Formatted("end%"), "end");
  EXPECT_EQ(Formatted("end%-08"), "end");
}

TEST(AppendfEngine, CountsSoFar) {
  int n = -1;
  short h = -1;
  rstring s("prefix ");
  // Counts start at this append, without "prefix ": 3 after "abc", 7 after "abc def", 8 in all.
  // `%hn` stores through a short pointer, so a full int written there would run past `h`.
  EXPECT_EQ(s.appendf("abc%n def%hn%s", &n, &h, "!"), 8);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(Text(s), "prefix abc def!");
}

TEST(AppendfEngine, PointerIsUpperCaseHexOfFullWidth) {
  void* p = reinterpret_cast<void*>(std::uintptr_t(0x12ABCDEFu));
  // The number has 8 hex digits, so a 64-bit pointer gets 8 zeros in front and a 32-bit one none.
  // The pointer is only printed, never followed.
  const std::string digits = std::string(2 * sizeof(void*) - 8, '0') + "12ABCDEF";
  EXPECT_EQ(Formatted("%p", p), digits);
  EXPECT_EQ(Formatted("[%-*p]", int(digits.size()) + 2, p), "[" + digits + "  ]");
  EXPECT_EQ(Formatted("%p", static_cast<void*>(nullptr)), std::string(2 * sizeof(void*), '0'));
}

// Reaches vappendf with an argument list made by the caller, as a wrapper with its own variable
// arguments would.
int Forward(rstring& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = s.vappendf(format, args);
  va_end(args);
  return n;
}

TEST(AppendfEngine, AppendsToWhatIsThereAndLeavesCopies) {
  rstring s("x=");
  // Taken before the append, so that writing into a block still shared between the two would show
  // in `copy`.
  rstring copy(s);
  EXPECT_EQ(Forward(s, "%d, %s", 5, "y"), 4);
  EXPECT_EQ(Text(s), "x=5, y");
  EXPECT_EQ(Text(copy), "x=");
  EXPECT_EQ(s.appendf(""), 0);
  EXPECT_EQ(s.appendf(nullptr), 0);
  EXPECT_EQ(Text(s), "x=5, y");
}

// Far past any stack buffer: formatted straight into the grown block.
TEST(AppendfLarge, ManyMegabytesOfHashS) {
  std::string big(8u << 20, 'b');
  // The first NUL lands at index 0: a text read up to its NUL would be empty, so only the length
  // in the header can give the 8 MB.
  for (std::size_t i = 0; i < big.size(); i += 4099) big[i] = 0;
  rstring s(big.data(), big.data() + big.size());
  rstring out("head ");
  EXPECT_EQ(out.appendf("%#s\n", s.c_str()), int(big.size()) + 1);
  EXPECT_EQ(Text(out), "head " + big + "\n");
}

TEST(AppendfLarge, ArgumentsInsideTheOwnBlock) {
  const std::string start(10000, 'a');
  const std::string tail = "tail";
  // The tail starts at offset 10000, so `s.c_str() + 10000` below is a pointer into the middle of
  // the block. The appended text is the old one plus nine characters: three bars, "tail" and "aa".
  rstring s(start.c_str());
  s.append(tail.c_str(), 4);
  const std::string before = Text(s);
  // The block is reallocated while the arguments still point into it.
  EXPECT_EQ(s.appendf("|%#s|%s|%.2s", s.c_str(), s.c_str() + 10000, s.c_str()), int(before.size()) + 4 + 5);
  EXPECT_EQ(Text(s), before + "|" + before + "|tail|aa");
  rstring small("ab");
  // All three arguments must still read the old "ab". Output written straight behind it would
  // overwrite the NUL that ends the last `%s`, and a length updated too early would lengthen the
  // second `%#s`.
  small.appendf("%#s%#s%s", small.c_str(), small.c_str(), small.c_str());
  EXPECT_EQ(Text(small), "abababab");
}

}  // namespace
