// The case transforms over the real code page and the real Unicode tables:
// the tables that the Windows layer builds from user32 give, for every byte
// and every code unit, what the per-letter rule (IsCharAlphaA/W,
// IsCharLowerA/W, CharUpper/CharLower) gives when asked directly; and the
// two widths agree on code page 1252 except where the system's Unicode
// mapping knows more than the code page.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "hook/transforms.h"
#include "platform/ansi.h"

namespace {

char SystemCase(char c, bool upper) {
  CHAR s[2] = {c, 0};
  if (upper) {
    CharUpperA(s);
  } else {
    CharLowerA(s);
  }
  return s[0];
}

// Every byte 1-255, each after a letter and after a blank, long enough that
// the transforms take their block paths as well as their byte paths.
std::string EveryByteTwice() {
  std::string s;
  for (int c = 1; c < 256; ++c) {
    s += 'x';
    s += static_cast<char>(c);
    s += ' ';
    s += static_cast<char>(c);
  }
  return s;
}

TEST(RealCodePageTransformTest, InvertCaseFollowsTheSystemFunctions) {
  std::string text = EveryByteTwice();
  std::string expected = text;
  for (char& c : expected) {
    if (IsCharAlphaA(c)) c = SystemCase(c, IsCharLowerA(c) != 0);
  }
  InvertCase(text.data());
  EXPECT_EQ(text, expected);
}

TEST(RealCodePageTransformTest, CapitalizeFollowsTheSystemFunctions) {
  std::string text = EveryByteTwice();
  std::string expected = text;
  bool wordStart = true;
  for (char& c : expected) {
    if (IsCharAlphaA(c)) {
      c = SystemCase(c, wordStart);
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  Capitalize(text.data());
  EXPECT_EQ(text, expected);
}

TEST(RealCodePageTransformTest, CodePage1252Letters) {
  ASSERT_EQ(plat::AnsiCodePage(), 1252u);
  std::string inverted = "\xE9\xC9\xE4\xC4\x9A\x8A\xFF\x9F\xDF\xB5\xAA\xD7";
  InvertCase(inverted.data());
  EXPECT_EQ(inverted, "\xC9\xE9\xC4\xE4\x8A\x9A\x9F\xFF\xDF\xB5\xAA\xD7");
  std::string capitalized = "\xE9lan \xC9\x43OLE a\xD7\x62";
  Capitalize(capitalized.data());
  EXPECT_EQ(capitalized, "\xC9lan \xC9\x63ole A\xD7\x42");
}

TEST(RealCodePageTransformTest, UpperAndLowerCaseAreTheSystemsWholeStringCalls) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string mine = all;
  std::string system = all;
  UpperCase(mine.data());
  CharUpperA(system.data());
  EXPECT_EQ(mine, system);
  mine = all;
  system = all;
  LowerCase(mine.data());
  CharLowerA(system.data());
  EXPECT_EQ(mine, system);
}

TEST(RealCodePageTransformTest, WholeStringCaseIsTheSystemCall) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string mine = all;
  std::string system = all;
  plat::AnsiUpperInPlace(mine.data());
  CharUpperA(system.data());
  EXPECT_EQ(mine, system);
  plat::AnsiLowerInPlace(mine.data());
  CharLowerA(system.data());
  EXPECT_EQ(mine, system);
}

WCHAR SystemCase(WCHAR c, bool upper) {
  WCHAR s[1] = {c};
  if (upper) {
    CharUpperBuffW(s, 1);
  } else {
    CharLowerBuffW(s, 1);
  }
  return s[0];
}

// Every code unit 1-0xFFFF, each after a letter and after a blank.
std::u16string EveryUnitTwice() {
  std::u16string s;
  for (uint32_t c = 1; c < 0x10000; ++c) {
    s += u'x';
    s += static_cast<char16_t>(c);
    s += u' ';
    s += static_cast<char16_t>(c);
  }
  return s;
}

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

TEST(RealUnicodeTransformTest, InvertCaseFollowsTheSystemFunctions) {
  std::u16string text = EveryUnitTwice();
  std::u16string expected = text;
  for (char16_t& c : expected) {
    const WCHAR w = static_cast<WCHAR>(c);
    if (!IsSurrogate(c) && IsCharAlphaW(w)) c = SystemCase(w, IsCharLowerW(w) != 0);
  }
  InvertCase(&text[0]);
  EXPECT_TRUE(text == expected);
}

TEST(RealUnicodeTransformTest, CapitalizeFollowsTheSystemFunctions) {
  std::u16string text = EveryUnitTwice();
  std::u16string expected = text;
  bool wordStart = true;
  for (char16_t& c : expected) {
    const WCHAR w = static_cast<WCHAR>(c);
    if (!IsSurrogate(c) && IsCharAlphaW(w)) {
      c = SystemCase(w, wordStart);
      wordStart = false;
    } else {
      wordStart = true;
    }
  }
  Capitalize(&text[0]);
  EXPECT_TRUE(text == expected);
}

TEST(RealUnicodeTransformTest, UpperAndLowerCaseAreTheSystemsWholeTextCalls) {
  std::u16string all;
  for (uint32_t c = 1; c < 0x10000; ++c) all += static_cast<char16_t>(c);
  for (bool upper : {true, false}) {
    SCOPED_TRACE(upper ? "upper" : "lower");
    std::u16string mine = all;
    std::vector<WCHAR> system(all.begin(), all.end());
    if (upper) {
      UpperCase(&mine[0]);
      CharUpperBuffW(system.data(), static_cast<DWORD>(system.size()));
    } else {
      LowerCase(&mine[0]);
      CharLowerBuffW(system.data(), static_cast<DWORD>(system.size()));
    }
    EXPECT_TRUE(std::u16string(system.begin(), system.end()) == mine);
  }
}

// Code page 1252 as the system converts it.
std::u16string Widen(const std::string& s) {
  std::vector<WCHAR> out(s.size() + 1);
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), static_cast<int>(out.size()));
  return std::u16string(out.begin(), out.begin() + n);
}

// Where the ANSI and the UTF-16 transforms differ on text that code page
// 1252 holds: only the f hook (0x83, U+0192), which has no upper case in the
// code page but U+0191 in Unicode.
TEST(RealUnicodeTransformTest, AnsiAndUtf16DifferOnCodePage1252OnlyForFHook) {
  ASSERT_EQ(plat::AnsiCodePage(), 1252u);
  struct Op {
    const char* name;
    void (*ansi)(char*);
    void (*wide)(char16_t*);
  } ops[] = {{"UpperCase", UpperCase, UpperCase},
             {"LowerCase", LowerCase, LowerCase},
             {"InvertCase", InvertCase, InvertCase},
             {"Capitalize", Capitalize, Capitalize}};
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    std::string differing;
    for (int c = 1; c < 256; ++c) {
      // The byte alone, after a letter, and starting a word.
      for (const std::string& text : {std::string(1, static_cast<char>(c)), "x" + std::string(1, static_cast<char>(c)),
                                      " " + std::string(1, static_cast<char>(c)) + "x"}) {
        std::string ansi = text;
        op.ansi(&ansi[0]);
        std::u16string wide = Widen(text);
        op.wide(&wide[0]);
        if (Widen(ansi) != wide && differing.find(static_cast<char>(c)) == std::string::npos) differing += static_cast<char>(c);
      }
    }
    const std::string expected = std::string(op.name) == "LowerCase" ? "" : "\x83";
    EXPECT_EQ(differing, expected);
  }
}

}  // namespace
