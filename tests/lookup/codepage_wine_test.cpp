// The simulated desktop's code page 1252 against the real conversion, byte
// for byte, so that the native tests expect what Windows produces.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/codepage.h"
#include "platform/sim/codepage.h"

namespace {

std::string Real(const std::string& text) {
  std::string out(text.size() * plat::UTF8_BYTES_PER_ANSI_BYTE, '\0');
  out.resize(plat::AnsiToUtf8(text.data(), text.size(), &out[0]));
  return out;
}

std::string Simulated(const std::string& text) {
  std::string out(text.size() * plat::UTF8_BYTES_PER_ANSI_BYTE, '\0');
  out.resize(sim::Cp1252ToUtf8(text.data(), text.size(), &out[0]));
  return out;
}

TEST(CodePageWineTest, EveryByteConvertsAsTheSystemConvertsIt) {
  // The session runs with LC_ALL=C, which Wine takes for en-US.
  ASSERT_EQ(GetACP(), 1252u);
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string byte(1, static_cast<char>(b));
    const std::string real = Real(byte);
    ASSERT_FALSE(real.empty());
    EXPECT_EQ(Simulated(byte), real);
    // And the character itself, before UTF-8, for the undefined bytes above all.
    wchar_t wide = 0;
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, byte.data(), 1, &wide, 1), 1);
    EXPECT_EQ(static_cast<unsigned>(sim::Cp1252Character(static_cast<unsigned char>(b))), static_cast<unsigned>(wide));
  }
}

TEST(CodePageWineTest, AWholeTextConvertsInOneCall) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const std::string real = Real(all);
  EXPECT_EQ(Simulated(all), real);
  EXPECT_GT(real.size(), all.size());
}

// The other way, for every UTF-16 unit: the simulation gives the system's
// byte wherever the code page holds the character; where it does not, the
// system may give a look-alike where the simulation gives '?'.
TEST(CodePageWineTest, EveryUnitConvertsBackAsTheSystemConvertsItOrToAQuestionMark) {
  int lookAlikes = 0;
  for (unsigned u = 1; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const char16_t unit = static_cast<char16_t>(u);
    char real = 0, simulated = 0;
    ASSERT_EQ(plat::WideToAnsi(&unit, 1, &real, 1), 1u) << u;
    simulated = sim::Cp1252Byte(unit);
    if (simulated == '?' && real != '?')
      ++lookAlikes;
    else
      EXPECT_EQ(simulated, real) << "U+" << std::hex << u;
  }
  RecordProperty("best_fit_look_alikes", lookAlikes);
  printf("code page 1252: %d characters outside it have a look-alike\n", lookAlikes);
}

TEST(CodePageWineTest, ASurrogatePairBecomesWhatTheSimulationGives) {
  const std::u16string text = u"a\U0001F600b";
  char real[8] = {}, simulated[8] = {};
  const size_t n = plat::WideToAnsi(text.data(), text.size(), real, sizeof real);
  char16_t back[8] = {};
  EXPECT_EQ(plat::AnsiToWide("a\x80", 2, back, 8), 2u);
  EXPECT_EQ(back[1], u'\u20ac');
  for (size_t i = 0; i < text.size(); ++i) simulated[i] = sim::Cp1252Byte(text[i]);
  EXPECT_EQ(std::string(real, n), std::string(simulated, text.size()));
}

TEST(CodePageWineTest, EmptyTextGivesNothing) {
  char out[1] = {'x'};
  EXPECT_EQ(plat::AnsiToUtf8("", 0, out), 0u);
  EXPECT_EQ(out[0], 'x');
}

}  // namespace
