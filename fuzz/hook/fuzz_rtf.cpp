// The RTF case transform on arbitrary blocks, in a single- and a
// double-byte code page: it never crashes, and whenever it takes a block
// its result keeps the one-result rule. The first byte picks the change and
// whether the rest comes after an RTF opening (to get past the first check).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/rich_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto change = static_cast<CaseChange>(data[0] & 3);
  std::string block;
  if ((data[0] & 4) != 0) block = (data[0] & 8) != 0 ? "{\\rtf1\\ansi\\ansicpg932 " : "{\\rtf1\\ansi ";
  block.append(reinterpret_cast<const char*>(data + 1), size - 1);
  const RichRun run = ChangeRich(RichFormat::RTF, block, change);
  if (!OneResultFault(RichFormat::RTF, block, change, run).empty()) abort();
  return 0;
}
