// SqlFormatter on arbitrary bytes: it must not fail, it must keep every
// token of the input (as the independent script lexer of the tests reads
// them), and formatting its own output must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugins/sql/sql_formatter.h"
#include "tests/sql/script_tokens.h"

namespace {

std::string Format(const SqlFormatter& f, const std::string& text) {
  rstring out = f.format(text.data(), text.size());
  return std::string(out.c_str(), std::size_t(out.length()));
}

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const SqlFormatter formatter;
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string once = Format(formatter, in);
  std::string diff = script::Difference(in, once);
  if (!diff.empty()) Fail("meaning changed", diff);
  if (Format(formatter, once) != once) Fail("second run changed the layout", once);
  return 0;
}
