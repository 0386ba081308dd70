// The text transforms on code-like text of 1 MiB and 64 MiB, ANSI (8-bit)
// and UTF-16 (16-bit), and the case transforms on an RTF and an HTML Format
// block of 1 MiB, each against memcpy of the same bytes in the same run,
// and against plain count-then-fill loops: a transform reads its text once to
// count and once to write, so a small multiple of a plain copy is what it can
// reach. The ratios are printed after the table. The same source builds with
// Google Benchmark natively and with bench/support's small harness in the
// cross build, which runs under Wine and measures the code that ships.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bench/transforms/plain_loops.h"
#include "hook/transform_blocks.h"
#include "hook/transform_rich.h"
#include "hook/transforms.h"
#include "tests/support/rich_check.h"

namespace {

constexpr int64_t MIB = 1 << 20;

// Lines as source code has them: indented by tabs or spaces, blanks between
// words and before comments, empty lines, CR LF, now and then an accented
// letter in a comment, and in UTF-16 text also Greek, Cyrillic and a sign
// that no ANSI code page holds.
template <typename C>
std::basic_string<C> MakeText(size_t units) {
  static const char16_t* const lines[] = {
      u"if (count > limit) {",
      u"return value;  // done",
      u"for (int i = 0; i < n; ++i)",
      u"}",
      u"x = Compute(a, b,   c);",
      u"// caf\u00E9 au lait, na\u00EFve",
      u"static const char* name;",
      u"",
      u"else",
      u"total += item.price * qty;",
      u"#include <windows.h>",
      u"printf(\"%d\\n\", total);",
      u"// \u03A9\u03BC\u03AD\u03B3\u03B1 \u043F\u0440\u0438\u0432\u0435\u0442 \u2713",
  };
  // The last line only in UTF-16: ANSI text holds what its code page holds.
  const size_t lineCount = sizeof lines / sizeof lines[0] - (sizeof(C) == 1 ? 1 : 0);
  std::mt19937 rng(1);
  std::basic_string<C> s;
  s.reserve(units + 128);
  while (s.size() < units) {
    const unsigned r = rng();
    const unsigned depth = r % 4;
    const bool tabs = (r >> 4) % 2 == 0;
    const char16_t* line = lines[(r >> 8) % lineCount];
    if (*line != 0) s.append(tabs ? depth : depth * 4, tabs ? '\t' : ' ');
    for (const char16_t* p = line; *p != 0; ++p) s += static_cast<C>(*p);
    s += static_cast<C>('\r');
    s += static_cast<C>('\n');
  }
  s.resize(units);
  return s;
}

// The text of `bytes` bytes of each width, made once.
template <typename C>
const std::basic_string<C>& Text(int64_t bytes) {
  static std::map<int64_t, std::basic_string<C>> texts;
  auto it = texts.find(bytes);
  if (it == texts.end()) it = texts.emplace(bytes, MakeText<C>(static_cast<size_t>(bytes) / sizeof(C))).first;
  return it->second;
}

void BM_Memcpy(benchmark::State& state) {
  const std::string& text = Text<char>(state.range(0));
  std::vector<char> out(text.size() + 1);
  for (auto _ : state) {
    memcpy(out.data(), text.c_str(), text.size() + 1);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The in-place transforms cost the same on every round (inverting twice
// restores the text; a capitalised text capitalises to itself with the same
// work; a text in upper case is upper-cased with the same work), so they run
// on one buffer without restoring it.
template <typename C, void (*TRANSFORM)(C*)>
void InPlace(benchmark::State& state) {
  std::basic_string<C> text = Text<C>(state.range(0));
  for (auto _ : state) {
    TRANSFORM(&text[0]);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The new-text transforms free their input, so each round gets a fresh heap
// copy, made and freed outside the measured time (manual timing, which costs
// nothing, unlike pausing the automatic timer).
template <typename C, typename F>
void NewText(benchmark::State& state, F transform) {
  const std::basic_string<C>& text = Text<C>(state.range(0));
  const size_t bytes = (text.size() + 1) * sizeof(C);
  for (auto _ : state) {
    auto* input = static_cast<C*>(malloc(bytes));
    memcpy(input, text.c_str(), bytes);
    const auto start = std::chrono::steady_clock::now();
    C* result = transform(input);
    benchmark::DoNotOptimize(result);
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    free(result);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The least that a new-text transform does: the length found (as fast as the
// transforms find it), a new block for the result, the text copied into it,
// the input freed. Under Wine a block of 1 MiB or more
// is fresh memory every time, whose first touch costs more than the copy.
template <typename C>
C* CopyToNewBlock(C* text) {
  const size_t bytes = (transform::Length(text) + 1) * sizeof(C);
  auto* out = static_cast<C*>(malloc(bytes));
  memcpy(out, text, bytes);
  free(text);
  return out;
}

void BM_CopyToNewBlock(benchmark::State& state) {
  NewText<char>(state, CopyToNewBlock<char>);
}

template <typename C>
const C* Affix(const char* ascii) {
  static std::basic_string<C> s[2];
  std::basic_string<C>& slot = s[ascii[0] == ' ' ? 1 : 0];
  if (slot.empty()) {
    for (const char* p = ascii; *p != 0; ++p) slot += static_cast<C>(*p);
  }
  return slot.c_str();
}

// One benchmark a transform, named BM_ and its name: an in-place transform,
// or a new-text transform as an expression of its input `t`.
#define IN_PLACE_BENCH(NAME, TRANSFORM) \
  template <typename C>                 \
  void BM_##NAME(benchmark::State& state) { InPlace<C, TRANSFORM>(state); }
#define NEW_TEXT_BENCH(NAME, ...) \
  template <typename C>           \
  void BM_##NAME(benchmark::State& state) { NewText<C>(state, [](C* t) { return __VA_ARGS__; }); }

IN_PLACE_BENCH(UpperCase, UpperCase)
IN_PLACE_BENCH(LowerCase, LowerCase)
IN_PLACE_BENCH(InvertCase, InvertCase)
IN_PLACE_BENCH(Capitalize, Capitalize)
NEW_TEXT_BENCH(IndentLines, IndentLines(t, -1))
NEW_TEXT_BENCH(OutdentLines, OutdentLines(t))
NEW_TEXT_BENCH(CollapseBlanksTabs, CollapseBlanks(t, -1))
NEW_TEXT_BENCH(CollapseBlanksSpaces, CollapseBlanks(t, 4))
NEW_TEXT_BENCH(AffixLinesInFront, AffixLines(t, Affix<C>("// "), false))
NEW_TEXT_BENCH(AffixLinesBehind, AffixLines(t, Affix<C>(" \\"), true))

// The plain loops, same arguments.
IN_PLACE_BENCH(PlainInvertCase, plain::Invert)
NEW_TEXT_BENCH(PlainIndentLines, plain::Indent(t, static_cast<C>('\t'), 1))
NEW_TEXT_BENCH(PlainOutdentLines, plain::Outdent(t))
NEW_TEXT_BENCH(PlainCollapseBlanksSpaces, plain::CollapseSpaces(t, 4))
NEW_TEXT_BENCH(PlainAffixLinesBehind, plain::AffixBehind(t, Affix<C>(" \\")))

// Rich text as a word processor writes it: a paragraph of words with bold,
// italic and colour runs, escapes of accented letters and a \uN, one after
// another up to the size; the HTML the same in tags, references and UTF-8.
std::string MakeRtf(size_t bytes) {
  std::string s =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;}\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  static const char paragraph[] =
      "The quick brown fox \\b jumps\\b0  over the \\i lazy\\i0  dog, a caf\\'e9 for the na\\'efve "
      "\\cf1 reader\\cf0  of \\u1089?\\u1083?\\u1086?\\u1074?\\u1086? and words in a long sentence that runs "
      "on as text does between the formatting of a document.\\par\r\n";
  while (s.size() + sizeof paragraph < bytes) s += paragraph;
  s.append(bytes - 1 - s.size(), ' ');
  return s + "}";
}

std::string MakeHtml(size_t bytes) {
  static const char paragraph[] =
      "<p>The quick brown fox <b>jumps</b> over the <i>lazy</i> dog, a caf&eacute; for the na\xc3\xafve "
      "<span style=\"color:#ff0000\">reader</span> of \xd1\x81\xd0\xbb\xd0\xbe\xd0\xb2\xd0\xbe and words in a long "
      "sentence that runs on as text does between the formatting of a document.</p>\r\n";
  std::string fragment;
  const size_t room = bytes - CfHtml("").size();
  while (fragment.size() + sizeof paragraph < room) fragment += paragraph;
  fragment.append(room - fragment.size(), ' ');
  return CfHtml(fragment);
}

// One change of a block into a new one, freed after the measured time as
// the alloc-and-copy floor frees its input within it; with its plain
// reading or without.
template <RichFormat FORMAT, CaseChange CHANGE, bool READING>
void Rich(benchmark::State& state) {
  static std::map<int64_t, std::string> blocks;
  std::string& block = blocks[state.range(0)];
  if (block.empty()) block = FORMAT == RichFormat::RTF ? MakeRtf(state.range(0)) : MakeHtml(state.range(0));
  for (auto _ : state) {
    RichBytes result{};
    RichReading reading{};
    const auto start = std::chrono::steady_clock::now();
    const bool ok = FORMAT == RichFormat::RTF
                        ? ChangeRtfCase(block.data(), block.size(), CHANGE, &result, READING ? &reading : nullptr)
                        : ChangeHtmlCase(block.data(), block.size(), CHANGE, &result, READING ? &reading : nullptr);
    benchmark::DoNotOptimize(result.data);
    const auto stop = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    if (!ok) std::abort();
    free(result.data);
    free(reading.text);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
#define RICH_BENCH(NAME, FORMAT, CHANGE, READING) \
  void BM_##NAME(benchmark::State& state) { Rich<RichFormat::FORMAT, CaseChange::CHANGE, READING>(state); }
RICH_BENCH(RtfUpperCase, RTF, UPPER, false)
RICH_BENCH(RtfCapitalize, RTF, CAPITALIZE, false)
RICH_BENCH(RtfUpperCaseWithReading, RTF, UPPER, true)
RICH_BENCH(HtmlUpperCase, HTML, UPPER, false)
RICH_BENCH(HtmlCapitalize, HTML, CAPITALIZE, false)
RICH_BENCH(HtmlUpperCaseWithReading, HTML, UPPER, true)

#define SIZES Arg(MIB)->Arg(64 * MIB)
BENCHMARK(BM_Memcpy)->SIZES;
BENCHMARK(BM_CopyToNewBlock)->SIZES->UseManualTime();
#define WIDTH(C)                                                   \
  BENCHMARK(BM_UpperCase<C>)->SIZES;                               \
  BENCHMARK(BM_LowerCase<C>)->SIZES;                               \
  BENCHMARK(BM_InvertCase<C>)->SIZES;                              \
  BENCHMARK(BM_Capitalize<C>)->SIZES;                              \
  BENCHMARK(BM_IndentLines<C>)->SIZES->UseManualTime();            \
  BENCHMARK(BM_OutdentLines<C>)->SIZES->UseManualTime();           \
  BENCHMARK(BM_CollapseBlanksTabs<C>)->SIZES->UseManualTime();     \
  BENCHMARK(BM_CollapseBlanksSpaces<C>)->SIZES->UseManualTime();   \
  BENCHMARK(BM_AffixLinesInFront<C>)->SIZES->UseManualTime();      \
  BENCHMARK(BM_AffixLinesBehind<C>)->SIZES->UseManualTime();       \
  BENCHMARK(BM_PlainInvertCase<C>)->SIZES;                         \
  BENCHMARK(BM_PlainIndentLines<C>)->SIZES->UseManualTime();       \
  BENCHMARK(BM_PlainOutdentLines<C>)->SIZES->UseManualTime();      \
  BENCHMARK(BM_PlainCollapseBlanksSpaces<C>)->SIZES->UseManualTime(); \
  BENCHMARK(BM_PlainAffixLinesBehind<C>)->SIZES->UseManualTime()
WIDTH(char);
WIDTH(char16_t);
#define RICH_SIZE Arg(MIB)->UseManualTime()
BENCHMARK(BM_RtfUpperCase)->RICH_SIZE;
BENCHMARK(BM_RtfCapitalize)->RICH_SIZE;
BENCHMARK(BM_RtfUpperCaseWithReading)->RICH_SIZE;
BENCHMARK(BM_HtmlUpperCase)->RICH_SIZE;
BENCHMARK(BM_HtmlCapitalize)->RICH_SIZE;
BENCHMARK(BM_HtmlUpperCaseWithReading)->RICH_SIZE;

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
    PrintRatios("BM_Memcpy", "memcpy of the same bytes", "BM_");
    PrintRatios("BM_CopyToNewBlock", "the alloc-and-copy floor of the same size", "BM_Rtf");
    PrintRatios("BM_CopyToNewBlock", nullptr, "BM_Html");
  }

  // The runs whose name starts with `prefix`, against `baseline` at the
  // same size; a null `title` continues the section before.
  void PrintRatios(const char* baseline, const char* title, const std::string& prefix) const {
    if (title != nullptr) std::printf("\nTime relative to %s (lower is better):\n", title);
    for (const Rate& r : rates_) {
      if (r.function == baseline || r.function.compare(0, prefix.size(), prefix) != 0) continue;
      for (const Rate& base : rates_) {
        if (base.function == baseline && base.args == r.args && r.bytesPerSecond > 0) {
          std::printf("  %-40s %10s bytes  %6.2fx\n", r.function.c_str() + 3, r.args.c_str(),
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
#if defined(__GLIBC__)
  // Keep freed blocks in the process: a 64 MiB result is otherwise a fresh
  // mapping every round, and its page faults (the same for any way of making
  // the result) would hide the transform's own work.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
