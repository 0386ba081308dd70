// The simulated UTF-16 letter and case tables against the real functions,
// for every code unit of the Basic Multilingual Plane, so that the native
// tests of the UTF-16 case transforms mean what they say. A failure here
// means the tables in platform/sim/wide_case_data.inc are stale: regenerate
// them with `make wide-case-tables`.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "platform/wide_case.h"

namespace {

TEST(SimulatedWideCaseTest, EveryCodeUnitIsClassifiedAndConvertedAsTheSystemDoes) {
  std::vector<WCHAR> upper(plat::WIDE_UNITS), lower(plat::WIDE_UNITS);
  for (uint32_t c = 0; c < plat::WIDE_UNITS; ++c) upper[c] = lower[c] = static_cast<WCHAR>(c);
  CharUpperBuffW(upper.data(), plat::WIDE_UNITS);
  CharLowerBuffW(lower.data(), plat::WIDE_UNITS);
  int mismatches = 0;
  for (uint32_t c = 1; c < plat::WIDE_UNITS && mismatches < 20; ++c) {
    const auto ch = static_cast<char16_t>(c);
    const WCHAR w = static_cast<WCHAR>(c);
    const bool same = plat::WideIsAlpha(ch) == (IsCharAlphaW(w) != 0) && plat::WideIsLower(ch) == (IsCharLowerW(w) != 0) &&
                      plat::WideToUpper(ch) == upper[c] && plat::WideToLower(ch) == lower[c];
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << "code unit U+" << std::hex << c << ": simulated alpha " << plat::WideIsAlpha(ch) << " lower "
                    << plat::WideIsLower(ch) << " upper U+" << static_cast<unsigned>(plat::WideToUpper(ch)) << " lower U+"
                    << static_cast<unsigned>(plat::WideToLower(ch)) << "; system alpha " << (IsCharAlphaW(w) != 0)
                    << " lower " << (IsCharLowerW(w) != 0) << " upper U+" << static_cast<unsigned>(upper[c])
                    << " lower U+" << static_cast<unsigned>(lower[c]);
    }
  }
}

// The tables hold each unit's case as the whole-text functions give it; the
// one-character forms of CharUpperW and CharLowerW agree for every unit.
TEST(SimulatedWideCaseTest, OneCharacterCallsAgreeWithTheTables) {
  int mismatches = 0;
  for (uint32_t c = 1; c < plat::WIDE_UNITS && mismatches < 20; ++c) {
    const auto ch = static_cast<char16_t>(c);
    const auto upper = static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c)))));
    const auto lower = static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(CharLowerW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c)))));
    if (upper != plat::WideToUpper(ch) || lower != plat::WideToLower(ch)) {
      ++mismatches;
      ADD_FAILURE() << "code unit U+" << std::hex << c << ": one-character upper U+" << static_cast<unsigned>(upper)
                    << " lower U+" << static_cast<unsigned>(lower);
    }
  }
}

// No surrogate is a letter or changes case on the system either, so the
// seam's rule for them changes nothing the system would do.
TEST(SimulatedWideCaseTest, SurrogatesAreNoLettersOnTheSystem) {
  std::vector<WCHAR> units;
  for (uint32_t c = plat::FIRST_SURROGATE; c <= plat::LAST_SURROGATE; ++c) units.push_back(static_cast<WCHAR>(c));
  std::vector<WCHAR> upper = units, lower = units;
  CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
  EXPECT_TRUE(upper == units);
  EXPECT_TRUE(lower == units);
  for (WCHAR w : units) {
    EXPECT_FALSE(IsCharAlphaW(w)) << std::hex << static_cast<unsigned>(w);
    EXPECT_FALSE(IsCharLowerW(w)) << std::hex << static_cast<unsigned>(w);
  }
}

}  // namespace
