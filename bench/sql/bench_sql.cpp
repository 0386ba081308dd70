// The SQL formatter's speed on real scripts: throughput on a 10 MB
// concatenation and on 1 MB of code, the whole of one plug-in call on a clipboard-sized script
// (formatter and keyword set built, text formatted, result copied out), and
// the keyword set's construction alone and with its tree. memcpy of the same bytes is the
// baseline to read the figures against on a shared machine.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "plugins/sql/keyword_set.h"
#include "plugins/sql/sql_formatter.h"

namespace {

const std::string& Script(const char* name) {
  static std::string cache[3];
  static const char* names[3] = {"large.sql", "typical.sql", "typical_plsql.sql"};
  for (int i = 0; i < 3; ++i) {
    if (std::strcmp(name, names[i]) != 0) continue;
    if (cache[i].empty()) {
      std::ifstream in(std::string(CORVELLA_SQL_CORPUS) + "/" + name, std::ios::binary);
      cache[i].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return cache[i];
  }
  std::abort();
}

bool Present(benchmark::State& state, const std::string& text) {
  if (text.empty()) {
    state.SkipWithError("corpus file missing (CORVELLA_SQL_CORPUS_DIR)");
    return false;
  }
  return true;
}

void BM_MemcpyLarge(benchmark::State& state) {
  const std::string& text = Script("large.sql");
  if (!Present(state, text)) return;
  std::string copy(text.size(), '\0');
  for (auto _ : state) {
    std::memcpy(&copy[0], text.data(), text.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_MemcpyLarge)->Unit(benchmark::kMillisecond);

void BM_FormatLarge(benchmark::State& state) {
  const std::string& text = Script("large.sql");
  if (!Present(state, text)) return;
  SqlFormatter formatter;
  for (auto _ : state) {
    rstring out = formatter.format(text.data(), text.size());
    benchmark::DoNotOptimize(out.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FormatLarge)->Unit(benchmark::kMillisecond);

// The same measure on about 1 MB of dense code: the two clipboard-sized
// scripts, repeated.
void BM_FormatCode(benchmark::State& state) {
  const std::string& a = Script("typical.sql");
  const std::string& b = Script("typical_plsql.sql");
  if (!Present(state, a) || !Present(state, b)) return;
  std::string text;
  while (text.size() < 1000000) text += a + "\n" + b + "\n";
  SqlFormatter formatter;
  for (auto _ : state) {
    rstring out = formatter.format(text.data(), text.size());
    benchmark::DoNotOptimize(out.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_FormatCode)->Unit(benchmark::kMillisecond);

// What ProcessBuffer does, call for call.
void PluginCall(benchmark::State& state, const char* name) {
  const std::string& text = Script(name);
  if (!Present(state, text)) return;
  for (auto _ : state) {
    SqlFormatter formatter;
    rstring out = formatter.format(text.c_str());
    std::size_t size = std::size_t(out.length()) + 1;
    char* block = static_cast<char*>(std::malloc(size));
    std::memcpy(block, out.c_str(), size);
    benchmark::DoNotOptimize(block);
    std::free(block);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK_CAPTURE(PluginCall, typical, "typical.sql")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PluginCall, typical_plsql, "typical_plsql.sql")->Unit(benchmark::kMicrosecond);

// The formatting part of a call alone, with the formatter built once.
void FormatOnly(benchmark::State& state, const char* name) {
  const std::string& text = Script(name);
  if (!Present(state, text)) return;
  SqlFormatter formatter;
  for (auto _ : state) {
    rstring out = formatter.format(text.c_str());
    benchmark::DoNotOptimize(out.c_str());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK_CAPTURE(FormatOnly, typical, "typical.sql")->Unit(benchmark::kMicrosecond);

void BM_KeywordSetBuild(benchmark::State& state) {
  for (auto _ : state) {
    KeywordSet set;
    benchmark::DoNotOptimize(set.size());
  }
}
BENCHMARK(BM_KeywordSetBuild)->Unit(benchmark::kMicrosecond);

// A set built and then iterated or searched, which builds its tree.
void BM_KeywordSetFirstFind(benchmark::State& state) {
  const rstring word("select");
  for (auto _ : state) {
    KeywordSet set;
    benchmark::DoNotOptimize(set.find(word) != set.end());
  }
}
BENCHMARK(BM_KeywordSetFirstFind)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
