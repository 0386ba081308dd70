// The history archive at size: importing N items of real text cut into
// clipboard-sized pieces, the database's size against the raw text, each
// keystroke of a typed query to its first 50 matches (beside the same
// query as a plain LIKE '%q%' scan of the same table), one- and
// two-character queries to completion, the cost of a copy on the caller's
// thread, and the memory the archive adds.
//
//   bench_archive <text folder> <items>...   e.g. bench_archive ../shared/corpus/sql 100000 1000000
//
// A small program rather than Google Benchmark, so that the same code runs
// natively and cross-built under Wine; it prints percentiles of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cctype>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <malloc.h>
#include <unistd.h>
#endif

#include "host/archive/archive.h"
#include "host/archive/cipher_connection.h"
#include "host/archive/history_jsonl.h"
#include "host/archive/search_text.h"
#include "bench/archive/archive_corpus.h"

namespace fs = std::filesystem;
using namespace benchcorpus;

namespace {

void Run(const std::string& corpusText, std::size_t n, const std::string& folder) {
  std::mt19937_64 rng(20270104 + n);
  std::printf("== %zu items\n", n);
  std::vector<std::string> pieces = Pieces(corpusText, n, rng);
  std::vector<std::string> words = Words(pieces, 120, rng);
  uint64_t raw = 0;
  for (const std::string& p : pieces) raw += p.size();
  const fs::path dir = fs::u8path(folder);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string db = (dir / "CorvellaHistory.db").u8string(), jsonl = (dir / "history.jsonl").u8string();
  WriteJsonLines(pieces, jsonl);
  std::vector<std::string>().swap(pieces);
#ifdef __linux__
  malloc_trim(0);
#endif

  OpenSealer sealer;
  archive::ArchiveOptions options;
  options.path = db;
  options.sealer = &sealer;
  const long rssBefore = ResidentKiB();
  archive::OpenResult opened;
  std::unique_ptr<archive::Archive> a = archive::Archive::Open(options, opened);
  if (!a) {
    std::printf("cannot open: %s\n", opened.message.c_str());
    return;
  }
  {
    std::ifstream in(fs::u8path(jsonl), std::ios::binary);
    const auto t0 = Clock::now();
    const archive::ImportResult r = a->Import(in);
    const double s = Ms(Clock::now() - t0) / 1000;
    std::printf("import: %lld items in %.1f s (%s)\n", static_cast<long long>(r.added), s,
                r.ok ? "ok" : r.message.c_str());
  }
  a.reset();  // checkpointed: the file as it stays
  const uint64_t dbBytes = fs::file_size(fs::u8path(db));
  std::printf("size: database %.1f MB, raw text %.1f MB: %.2fx\n", dbBytes / 1e6, raw / 1e6,
              static_cast<double>(dbBytes) / static_cast<double>(raw));

  // Opening as the host does: the first screen's pages read at once, every
  // page checked after it on the archive's own thread.
  const auto openStart = Clock::now();
  a = archive::Archive::Open(options, opened);
  const double openMs = Ms(Clock::now() - openStart);
  const auto firstScreen = Clock::now();
  a->Search(u"");
  const double firstMs = Ms(Clock::now() - firstScreen);
  const archive::OpenResult checked = a->WaitChecked();
  std::printf("open: %.1f ms, first screen (empty query) %.2f ms; the check after it (quick_check) done %.0f ms "
              "after opening (%s)\n",
              openMs, firstMs, Ms(Clock::now() - openStart),
              checked.state == archive::OpenResult::State::OPENED ? "passed" : checked.message.c_str());

  // Each keystroke of each word from its third letter on, and two-word queries.
  std::vector<std::string> queries;
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (std::size_t k = 3; k <= words[i].size(); ++k) queries.push_back(words[i].substr(0, k));
    if (i % 4 == 0 && i + 1 < words.size()) queries.push_back(words[i] + " " + words[i + 1].substr(0, 3));
  }
  std::vector<double> times, counts;
  for (const std::string& q : queries) {
    const auto t0 = Clock::now();
    const std::vector<archive::Item> found = a->Search(archive::FromUtf8(q), 50);
    times.push_back(Ms(Clock::now() - t0));
    counts.push_back(static_cast<double>(found.size()));
  }
  std::printf("keystroke to first 50 (3+ characters, %zu queries): p50 %.2f ms, p95 %.2f ms, max %.2f ms\n",
              queries.size(), Percentile(times, 50), Percentile(times, 95), Percentile(times, 100));

  // The same queries (every third, the scan is slow) as LIKE over the same table.
  std::string key;
  std::string sealed;
  {
    std::ifstream k(fs::u8path((dir / "CorvellaHistory.key").u8string()), std::ios::binary);
    sealed.assign(std::istreambuf_iterator<char>(k), std::istreambuf_iterator<char>());
    sealer.Unseal(sealed, key);
  }
  archive::Connection plain;
  std::string error;
  if (archive::OpenConnection(db, key, archive::Role::READER, plain, error)) {
    archive::Statement like = archive::Prepare(
        plain.get(), "SELECT id, body FROM items WHERE body LIKE ?1 ESCAPE '\\' ORDER BY id DESC LIMIT 50", error);
    for (const char* pragma : {"PRAGMA page_count", "PRAGMA freelist_count", "PRAGMA page_size"}) {
      archive::Statement st = archive::Prepare(plain.get(), pragma, error);
      archive::Use u(st);
      if (u.Step() == SQLITE_ROW) std::printf("%s: %lld\n", pragma, static_cast<long long>(u.Int(0)));
    }
    {
      archive::Statement st = archive::Prepare(plain.get(), "SELECT name, sum(pgsize) FROM dbstat GROUP BY name ORDER BY 2 DESC", error);
      archive::Use u(st);
      while (u.Step() == SQLITE_ROW) std::printf("  %s %.1f MB\n", std::string(u.Bytes(0)).c_str(), u.Int(1) / 1e6);
    }
    std::vector<double> likeTimes, sameTimes;
    for (std::size_t i = 0; i < queries.size(); i += 3) {
      const std::string pattern = LikePattern(queries[i]);
      const auto t0 = Clock::now();
      {
        archive::Use u(like);
        u.BindText(1, pattern);
        while (u.Step() == SQLITE_ROW) {
        }
      }
      likeTimes.push_back(Ms(Clock::now() - t0));
      sameTimes.push_back(times[i]);
    }
    std::printf("same queries as LIKE '%%q%%' (%zu): p50 %.2f ms, p95 %.2f ms; archive p95 on them %.2f ms: "
                "LIKE/archive p95 ratio %.0fx\n",
                likeTimes.size(), Percentile(likeTimes, 50), Percentile(likeTimes, 95), Percentile(sameTimes, 95),
                Percentile(likeTimes, 95) / std::max(Percentile(sameTimes, 95), 1e-3));
  }

  // One and two characters: the scan, step by step, to its 50 matches or the end.
  for (const char16_t* q : {u"e", u"s", u"se", u"on", u"qz", u"zx", u"jq", u"Ж", u"ж?"}) {
    archive::Archive::Scan scan = a->BeginScan(q, 50);
    std::vector<archive::Item> found;
    const auto t0 = Clock::now();
    double firstStep = -1, longestStep = 0;
    for (;;) {
      const auto s0 = Clock::now();
      const bool more = scan.Step(found);
      const double step = Ms(Clock::now() - s0);
      longestStep = std::max(longestStep, step);
      if (firstStep < 0) firstStep = step;
      if (!more) break;
    }
    std::printf("scan \"%s\": %zu matches, complete in %.1f ms (first step %.2f ms, longest step %.2f ms)\n",
                archive::ToUtf8(q).c_str(), found.size(), Ms(Clock::now() - t0), firstStep, longestStep);
  }

  // A copy's cost on the caller's thread, at a brisk pace with the writer busy.
  std::vector<double> adds;
  for (int i = 0; i < 5000; ++i) {
    std::u16string text = u"new copy " + archive::FromUtf8(std::to_string(i)) + u" " + archive::FromUtf8(words[i % words.size()]);
    const auto t0 = Clock::now();
    a->Add(archive::ItemKind::TEXT, std::move(text), "notepad.exe");
    adds.push_back(Ms(Clock::now() - t0));
    if (i % 10 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const auto flush0 = Clock::now();
  a->Flush();
  std::printf("add on the caller's thread (5000): p50 %.4f ms, p99 %.4f ms, max %.3f ms; last commit %.1f ms later\n",
              Percentile(adds, 50), Percentile(adds, 99), Percentile(adds, 100), Ms(Clock::now() - flush0));
  const long rssAfter = ResidentKiB();
  if (rssBefore >= 0)
    std::printf("memory the archive added (resident, open + searches + adds): %.1f MB\n",
                (rssAfter - rssBefore) / 1024.0);
  a.reset();
  plain.reset();
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string corpus = argc > 1 ? argv[1] : CORVELLA_SQL_CORPUS;
  std::vector<std::size_t> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes.push_back(100000);
  const std::string text = ReadCorpus(corpus);
  if (text.size() < 1000000) {
    std::fprintf(stderr, "bench_archive: %s holds too little text (%zu bytes)\n", corpus.c_str(), text.size());
    return 1;
  }
  std::printf("%s; corpus %.1f MB from %s\n", archive::LibraryVersions().c_str(), text.size() / 1e6, corpus.c_str());
  const std::string scratch = (fs::temp_directory_path() / "corvella-bench-archive").u8string();
  for (std::size_t n : sizes) Run(text, n, scratch);
  return 0;
}
