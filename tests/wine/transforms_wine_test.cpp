// The case transforms over the real code page: the tables that the Windows
// layer builds from user32 give, for every byte, what the per-letter rule
// (IsCharAlphaA, IsCharLowerA, CharUpperA/CharLowerA on a two-byte string)
// gives when asked directly.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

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

}  // namespace
