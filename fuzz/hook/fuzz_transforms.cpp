// The text transforms on arbitrary texts, tab sizes and affixes, in a single-
// and a double-byte code page, against plain reference versions.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hook/heap.h"
#include "hook/transforms.h"
#include "platform/sim/ansi.h"
#include "tests/support/transform_reference.h"

namespace {

char* HeapCopy(const std::string& s) {
  char* p = static_cast<char*>(malloc(s.size() + 1));
  memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Runs a text-taking transform and returns its result as a string, checking
// the ownership rule on the way (ASan sees a double free or a leak).
template <typename Fn>
std::string Run(const std::string& text, Fn fn) {
  char* out = fn(HeapCopy(text));
  std::string result(out);
  free(out);
  return result;
}

void Expect(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  sim::SimulateAnsiCodePage((data[0] & 1) ? 932 : 1252);
  // Tab sizes around the interesting values: small steps, the power-of-two
  // steps that have a vector path, and now and then beyond the bound.
  static const int kSteps[] = {16, 32, 64, 128, 256, -16, -64, 1024, -1024, 1025};
  const int tabSize = (data[0] & 2)   ? static_cast<int8_t>(data[1]) % 9
                      : (data[0] & 4) ? kSteps[data[1] % (sizeof kSteps / sizeof kSteps[0])]
                                      : static_cast<int8_t>(data[1]) * 20;
  const size_t affixLength = data[2] % 8;
  std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  for (char& c : rest)
    if (c == '\0') c = '\n';
  const std::string affix = rest.substr(0, affixLength < rest.size() ? affixLength : rest.size());
  const std::string text = rest.substr(affix.size());

  std::string s = text;
  InvertCase(&s[0]);
  Expect(s == RefInvert(text));
  s = text;
  Capitalize(&s[0]);
  Expect(s == RefCapitalize(text));

  const bool unitFits = tabSize >= -MAX_TAB_SIZE && tabSize <= MAX_TAB_SIZE;
  Expect(Run(text, [&](char* t) { return IndentLines(t, tabSize); }) ==
         (unitFits ? RefFront(text, RefIndentUnit(tabSize)) : text));
  Expect(Run(text, [](char* t) { return OutdentLines(t); }) == RefOutdent(text));
  Expect(Run(text, [&](char* t) { return CollapseBlanks(t, tabSize); }) ==
         (unitFits ? RefCollapse(text, tabSize) : text));
  Expect(Run(text, [&](char* t) { return AffixLines(t, affix.c_str(), false); }) == RefFront(text, affix));
  Expect(Run(text, [&](char* t) { return AffixLines(t, affix.c_str(), true); }) == RefBehind(text, affix));
  sim::SimulateAnsiCodePage(1252);
  return 0;
}
