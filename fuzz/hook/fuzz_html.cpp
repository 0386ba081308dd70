// The HTML Format case transform on arbitrary blocks: it never crashes, and
// whenever it takes a block its result keeps the one-result rule and its
// header's offsets still frame the same places. The first byte picks the
// change and whether the rest is a whole block or a fragment put in a block
// with a correct header (with the selection's offsets or without, in fields
// of ten digits or of as few as they need).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/rich_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto change = static_cast<CaseChange>(data[0] & 3);
  std::string block(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 4) != 0) block = CfHtml(block, (data[0] & 8) != 0, (data[0] & 16) != 0 ? 10 : 0);
  const RichRun run = ChangeRich(RichFormat::HTML, block, change);
  if (!OneResultFault(RichFormat::HTML, block, change, run).empty()) abort();
  return 0;
}
