// The cost of the clipboard operations against the simulated clipboard, each
// beside a baseline of the same bytes in the same run: a file list is joined
// by allocating the list anew for every name, so a long list copies its
// growing prefix once per name; the baseline joins the same names in one
// growing buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "hook/clipboard.h"
#include "platform/sim/clipboard.h"

namespace {

// Names of the length a file manager's copy of a deep folder gives (about 40).
std::vector<std::string> Names(int n) {
  std::vector<std::string> names;
  names.reserve(n);
  for (int i = 0; i < n; ++i) names.push_back("C:\\Users\\Me\\My Files, old\\file " + std::to_string(i) + ".txt");
  return names;
}

void BM_FileListToText(benchmark::State& state) {
  sim::ResetClipboard();
  const auto names = Names(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sim::SetClipboardFiles(names);
    state.ResumeTiming();
    if (!FileListToText()) state.SkipWithError("no text");
    state.PauseTiming();
    bytes = sim::ClipboardText()->size();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_FileListToText)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The linear join of the same names, and the text put on the clipboard.
void BM_JoinBaseline(benchmark::State& state) {
  sim::ResetClipboard();
  const auto names = Names(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string joined;
    for (const auto& n : names) {
      if (!joined.empty()) joined += ',';
      joined += n;
    }
    SetClipboardText(joined.c_str());
    bytes = joined.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_JoinBaseline)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_GetClipboardTextCopy(benchmark::State& state) {
  sim::ResetClipboard();
  sim::SetClipboardText(std::string(static_cast<size_t>(state.range(0)), 'x'));
  for (auto _ : state) free(GetClipboardTextCopy());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GetClipboardTextCopy)->Arg(64)->Arg(64 << 10)->Arg(64 << 20)->Unit(benchmark::kMicrosecond);

void BM_SetClipboardText(benchmark::State& state) {
  sim::ResetClipboard();
  const std::string text(static_cast<size_t>(state.range(0)), 'x');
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
