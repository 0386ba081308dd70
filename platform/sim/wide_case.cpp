// The simulated UTF-16 letter and case tables: the system's, as the generator
// in tools/wide_case/ printed them under Wine, unpacked on first use. A Wine
// test checks them against the system for every code unit.
#include <cstddef>
#include <cstdint>

#include "platform/wide_case.h"

namespace {

struct KindRun {
  uint16_t first, last;
  uint8_t kind;
};

struct CaseRun {
  uint16_t first, last;
  uint8_t step;
  int32_t delta;
};

#include "platform/sim/wide_case_data.inc"

template <size_t N>
void Apply(const CaseRun (&runs)[N], char16_t* map) {
  for (const CaseRun& r : runs) {
    for (uint32_t c = r.first; c <= r.last; c += r.step) map[c] = static_cast<char16_t>(static_cast<int32_t>(c) + r.delta);
  }
}

void Fill(plat::WideTable& t) {
  for (uint32_t c = 0; c < plat::WIDE_UNITS; ++c) {
    t.kind[c] = 0;
    t.upper[c] = t.lower[c] = static_cast<char16_t>(c);
  }
  for (const KindRun& r : KIND_RUNS) {
    for (uint32_t c = r.first; c <= r.last; ++c) t.kind[c] = r.kind;
  }
  Apply(UPPER_RUNS, t.upper);
  Apply(LOWER_RUNS, t.lower);
  plat::CompleteWideTable(t);
}

}  // namespace

namespace plat {

const WideTable& WideCharTable() {
  static WideTable table;
  static const bool filled = (Fill(table), true);
  (void)filled;
  return table;
}

}  // namespace plat
