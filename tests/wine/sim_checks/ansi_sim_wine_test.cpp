// The simulated code page 1252 against the real one: every byte classified
// and converted as user32 does it, so that the native tests of the case
// transforms mean what they say.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/ansi.h"
#include "platform/sim/ansi.h"

namespace {

// What CharUpperA or CharLowerA makes of one byte as a two-byte string.
char SystemCase(unsigned char byte, bool upper) {
  CHAR s[2] = {static_cast<CHAR>(byte), 0};
  if (upper) {
    CharUpperA(s);
  } else {
    CharLowerA(s);
  }
  return s[0];
}

class SimulatedCp1252Test : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::SimulateAnsiCodePage(1252);
    // The session runs Wine under the C locale, whose ANSI code page is 1252.
    ASSERT_EQ(GetACP(), 1252u);
  }
};

TEST_F(SimulatedCp1252Test, EveryByteIsClassifiedAndConvertedAsTheSystemDoes) {
  for (int c = 1; c < 256; ++c) {
    SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << c);
    const auto byte = static_cast<unsigned char>(c);
    const char ch = static_cast<char>(c);
    EXPECT_EQ(plat::AnsiIsAlpha(ch), IsCharAlphaA(ch) != 0);
    EXPECT_EQ(plat::AnsiIsLower(ch), IsCharLowerA(ch) != 0);
    EXPECT_EQ(plat::AnsiIsLeadByte(ch), IsDBCSLeadByte(byte) != 0);
    EXPECT_EQ(plat::AnsiToUpper(ch), SystemCase(byte, true));
    EXPECT_EQ(plat::AnsiToLower(ch), SystemCase(byte, false));
  }
  EXPECT_EQ(plat::AnsiCodePage(), GetACP());
}

TEST_F(SimulatedCp1252Test, WholeStringsChangeCaseAsTheSystemDoes) {
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  for (bool upper : {true, false}) {
    SCOPED_TRACE(upper ? "upper" : "lower");
    std::string simulated = all;
    std::string real = all;
    if (upper) {
      plat::AnsiUpperInPlace(simulated.data());
      CharUpperA(real.data());
    } else {
      plat::AnsiLowerInPlace(simulated.data());
      CharLowerA(real.data());
    }
    EXPECT_EQ(simulated, real);
  }
}

}  // namespace
