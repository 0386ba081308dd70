// The simulated desktop's code page 1252 against the real conversion, byte
// for byte, so that the native tests expect what Windows produces.
#include <gtest/gtest.h>
#include <windows.h>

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

TEST(CodePageWineTest, EmptyTextGivesNothing) {
  char out[1] = {'x'};
  EXPECT_EQ(plat::AnsiToUtf8("", 0, out), 0u);
  EXPECT_EQ(out[0], 'x');
}

}  // namespace
