// The text transforms on arbitrary texts, tab sizes and affixes, as ANSI
// text in a single- and a double-byte code page and as UTF-16 text (the same
// bytes read in pairs: any code units, lone surrogates included), against
// plain reference versions.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hook/heap.h"
#include "hook/transforms.h"
#include "platform/sim/ansi.h"
#include "tests/support/transform_reference.h"

namespace {

template <typename C>
C* HeapCopy(const std::basic_string<C>& s) {
  auto* p = static_cast<C*>(malloc((s.size() + 1) * sizeof(C)));
  memcpy(p, s.c_str(), (s.size() + 1) * sizeof(C));
  return p;
}

// Runs a text-taking transform and returns its result as a string, checking
// the ownership rule on the way (ASan sees a double free or a leak).
template <typename C, typename Fn>
std::basic_string<C> Run(const std::basic_string<C>& text, Fn fn) {
  C* out = fn(HeapCopy(text));
  std::basic_string<C> result(out);
  free(out);
  return result;
}

template <typename C, void (*F)(C*)>
std::basic_string<C> InPlace(std::basic_string<C> s) {
  F(&s[0]);
  return s;
}

void Expect(bool ok) {
  if (!ok) abort();
}

template <typename C>
void CheckAll(const std::basic_string<C>& text, const std::basic_string<C>& affix, int tabSize) {
  using S = std::basic_string<C>;
  Expect(InPlace<C, InvertCase>(text) == RefInvert(text));
  Expect(InPlace<C, Capitalize>(text) == RefCapitalize(text));
  const bool unitFits = tabSize >= -MAX_TAB_SIZE && tabSize <= MAX_TAB_SIZE;
  Expect(Run(text, [&](C* t) { return IndentLines(t, tabSize); }) ==
         (unitFits ? RefFront(text, RefIndentUnit<S>(tabSize)) : text));
  Expect(Run(text, [](C* t) { return OutdentLines(t); }) == RefOutdent(text));
  Expect(Run(text, [&](C* t) { return CollapseBlanks(t, tabSize); }) == (unitFits ? RefCollapse(text, tabSize) : text));
  Expect(Run(text, [&](C* t) { return AffixLines(t, affix.c_str(), false); }) == RefFront(text, affix));
  Expect(Run(text, [&](C* t) { return AffixLines(t, affix.c_str(), true); }) == RefBehind(text, affix));
}

// Whole-text case: ANSI text is the system's own call (the code page's
// business); UTF-16 text maps every unit.
void CheckWholeTextCase(const std::u16string& text) {
  Expect(InPlace<char16_t, UpperCase>(text) == RefUpper(text));
  Expect(InPlace<char16_t, LowerCase>(text) == RefLower(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  sim::SimulateAnsiCodePage((data[0] & 1) ? 932 : 1252);
  // Tab sizes around the interesting values: small steps, wide and
  // power-of-two steps, and now and then beyond the bound.
  static const int kSteps[] = {16, 32, 64, 128, 256, -16, -64, 1024, -1024, 1025};
  const int tabSize = (data[0] & 2)   ? static_cast<int8_t>(data[1]) % 9
                      : (data[0] & 4) ? kSteps[data[1] % (sizeof kSteps / sizeof kSteps[0])]
                                      : static_cast<int8_t>(data[1]) * 20;
  const size_t affixLength = data[2] % 8;
  std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  for (char& c : rest) {
    if (c == '\0') c = '\n';
  }
  const std::string affix = rest.substr(0, affixLength < rest.size() ? affixLength : rest.size());
  CheckAll(rest.substr(affix.size()), affix, tabSize);

  // The same bytes as UTF-16 units, low byte first; a zero unit becomes LF.
  // Units whose high byte is zero keep the blanks and line breaks common.
  std::u16string wide;
  for (size_t i = 3; i + 1 < size; i += 2) {
    char16_t u = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if ((data[0] & 8) != 0 && (u >> 8) < 0x20) u &= 0xFF;
    wide += u == 0 ? u'\n' : u;
  }
  const size_t wideAffix = affixLength / 2 < wide.size() ? affixLength / 2 : wide.size();
  CheckAll(wide.substr(wideAffix), wide.substr(0, wideAffix), tabSize);
  CheckWholeTextCase(wide);
  sim::SimulateAnsiCodePage(1252);
  return 0;
}
