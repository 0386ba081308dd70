// The text transforms on code-like text of 1 MiB and 64 MiB, each against
// memcpy of the same bytes in the same run: a transform reads its text once
// to count and once to write, so a small multiple of a plain copy is what it
// can reach. The ratios are printed after the table.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hook/transforms.h"

namespace {

constexpr int64_t MIB = 1 << 20;

// Lines as source code has them: indented by tabs or spaces, blanks between
// words and before comments, empty lines, CR LF, now and then an accented
// letter in a comment.
std::string MakeText(size_t size) {
  static const char* const lines[] = {
      "if (count > limit) {",
      "return value;  // done",
      "for (int i = 0; i < n; ++i)",
      "}",
      "x = Compute(a, b,   c);",
      "// caf\xE9 au lait, na\xEFve",
      "static const char* name;",
      "",
      "else",
      "total += item.price * qty;",
      "#include <windows.h>",
      "printf(\"%d\\n\", total);",
  };
  std::mt19937 rng(1);
  std::string s;
  s.reserve(size + 128);
  while (s.size() < size) {
    const unsigned r = rng();
    const unsigned depth = r % 4;
    const bool tabs = (r >> 4) % 2 == 0;
    const char* line = lines[(r >> 8) % (sizeof lines / sizeof lines[0])];
    if (*line != 0) s.append(tabs ? depth : depth * 4, tabs ? '\t' : ' ');
    s += line;
    s += "\r\n";
  }
  s.resize(size);
  return s;
}

const std::string& Text(int64_t size) {
  static std::map<int64_t, std::string> texts;
  auto it = texts.find(size);
  if (it == texts.end()) it = texts.emplace(size, MakeText(static_cast<size_t>(size))).first;
  return it->second;
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = Text(state.range(0));
  std::vector<char> out(text.size() + 1);
  for (auto _ : state) {
    memcpy(out.data(), text.c_str(), text.size() + 1);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The in-place transforms cost the same on every round (inverting twice
// restores the text; a capitalised text capitalises to itself with the same
// work), so they run on one buffer without restoring it.
template <void (*TRANSFORM)(char*)>
void InPlace(benchmark::State& state) {
  std::string text = Text(state.range(0));
  for (auto _ : state) {
    TRANSFORM(text.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The new-text transforms free their input, so each round gets a fresh heap
// copy, made and freed outside the measured time (manual timing, which costs
// nothing, unlike pausing the automatic timer).
template <typename F>
void NewText(benchmark::State& state, F transform) {
  const std::string& text = Text(state.range(0));
  for (auto _ : state) {
    auto* input = static_cast<char*>(malloc(text.size() + 1));
    memcpy(input, text.c_str(), text.size() + 1);
    const auto start = std::chrono::steady_clock::now();
    char* result = transform(input);
    benchmark::DoNotOptimize(result);
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    free(result);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_InvertCase(benchmark::State& state) { InPlace<InvertCase>(state); }
void BM_Capitalize(benchmark::State& state) { InPlace<Capitalize>(state); }
void BM_IndentLines(benchmark::State& state) {
  NewText(state, [](char* t) { return IndentLines(t, -1); });
}
void BM_OutdentLines(benchmark::State& state) { NewText(state, static_cast<char* (*)(char*)>(OutdentLines)); }
void BM_CollapseBlanksTabs(benchmark::State& state) {
  NewText(state, [](char* t) { return CollapseBlanks(t, -1); });
}
void BM_CollapseBlanksSpaces(benchmark::State& state) {
  NewText(state, [](char* t) { return CollapseBlanks(t, 4); });
}
void BM_AffixLinesInFront(benchmark::State& state) {
  NewText(state, [](char* t) { return AffixLines(t, "// ", false); });
}
void BM_AffixLinesBehind(benchmark::State& state) {
  NewText(state, [](char* t) { return AffixLines(t, " \\", true); });
}

#define SIZES Arg(MIB)->Arg(64 * MIB)
BENCHMARK(BM_Memcpy)->SIZES;
BENCHMARK(BM_InvertCase)->SIZES;
BENCHMARK(BM_Capitalize)->SIZES;
BENCHMARK(BM_IndentLines)->SIZES->UseManualTime();
BENCHMARK(BM_OutdentLines)->SIZES->UseManualTime();
BENCHMARK(BM_CollapseBlanksTabs)->SIZES->UseManualTime();
BENCHMARK(BM_CollapseBlanksSpaces)->SIZES->UseManualTime();
BENCHMARK(BM_AffixLinesInFront)->SIZES->UseManualTime();
BENCHMARK(BM_AffixLinesBehind)->SIZES->UseManualTime();

// The console table, plus bytes per second of every run kept for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      rates_.push_back({run.run_name.function_name, run.run_name.args, it->second.value});
    }
  }

  void PrintRatios() const {
    std::printf("\nTime relative to memcpy of the same bytes (lower is better):\n");
    for (const Rate& r : rates_) {
      if (r.function == "BM_Memcpy") continue;
      for (const Rate& base : rates_) {
        if (base.function == "BM_Memcpy" && base.args == r.args && r.bytesPerSecond > 0) {
          std::printf("  %-26s %10s bytes  %6.2fx\n", r.function.c_str() + 3, r.args.c_str(),
                      base.bytesPerSecond / r.bytesPerSecond);
        }
      }
    }
  }

 private:
  struct Rate {
    std::string function;
    std::string args;
    double bytesPerSecond;
  };
  std::vector<Rate> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  // Keep freed blocks in the process: a 64 MiB result is otherwise a fresh
  // mapping every round, and its page faults (the same for any way of making
  // the result) would hide the transform's own work.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
