// The cost of the clipboard operations against the simulated clipboard, each
// beside a baseline of the same bytes in the same run: a file list is
// measured and then joined into one block; the baseline joins the same names
// in one growing string. Texts are UTF-16, as the library keeps them.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hook/clipboard.h"
#include "hook/command_map.h"
#include "platform/sim/clipboard.h"
#include "tests/support/text_convert.h"

namespace {

// Names of the length a file manager's copy of a deep folder gives (about 40).
std::vector<std::u16string> Names(int n) {
  std::vector<std::u16string> names;
  names.reserve(n);
  for (int i = 0; i < n; ++i) {
    names.push_back(u"C:\\Users\\Me\\My Files, old\\file " + textconv::Utf16(std::to_string(i)) + u".txt");
  }
  return names;
}

void BM_FileListToText(benchmark::State& state) {
  sim::ResetClipboard();
  const auto names = Names(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sim::SetClipboardWideFiles(names);
    state.ResumeTiming();
    if (!FileListToText()) state.SkipWithError("no text");
    state.PauseTiming();
    bytes = sim::ClipboardUnicodeText()->size() * sizeof(char16_t);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_FileListToText)->Arg(10)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMicrosecond);

// The linear join of the same names, and the text put on the clipboard.
void BM_JoinBaseline(benchmark::State& state) {
  sim::ResetClipboard();
  const auto names = Names(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::u16string joined;
    for (const auto& n : names) {
      if (!joined.empty()) joined += u',';
      joined += n;
    }
    SetClipboardText(joined.c_str());
    bytes = joined.size() * sizeof(char16_t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_JoinBaseline)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_GetClipboardTextCopy(benchmark::State& state) {
  sim::ResetClipboard();
  sim::SetClipboardUnicodeText(std::u16string(static_cast<size_t>(state.range(0)) / 2, u'x'));
  for (auto _ : state) free(GetClipboardTextCopy());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetClipboardTextCopy)->Arg(64)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

void BM_SetClipboardText(benchmark::State& state) {
  sim::ResetClipboard();
  const std::u16string text(static_cast<size_t>(state.range(0)) / 2, u'x');
  for (auto _ : state) SetClipboardText(text.c_str());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SetClipboardText)->Arg(64)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

// Measuring and copying the same bytes into a fresh heap block.
void BM_CopyBaseline(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    const size_t n = strlen(text.c_str());
    char* copy = static_cast<char*>(malloc(n + 1));
    memcpy(copy, text.c_str(), n + 1);
    benchmark::DoNotOptimize(copy);
    free(copy);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CopyBaseline)->Arg(64)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
