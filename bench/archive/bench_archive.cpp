// The history archive at size: importing N items of real text cut into
// clipboard-sized pieces, the database's size against the raw text, each
// keystroke of a typed query to its first 50 matches (beside the same
// query as a plain LIKE '%q%' scan of the same table), one- and
// two-character queries to completion, the cost of a copy on the caller's
// thread, and the memory the archive adds.
//
//   bench_archive <text folder> <items>...   e.g. bench_archive ../shared/corpus/sql 100000 1000000
//   bench_archive --images=<n> <text folder> <items>...   and n pictures among them (stand-ins of
//       PNG_STAND_IN_BYTES with a thumbnail), to see the list and the search with them
//
// A small program rather than Google Benchmark, so that the same code runs
// natively and cross-built under Wine; it prints percentiles of its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A picture's stand-in: what the archive reads of a PNG is its header, and
// what a list reads is its thumbnail, so filler bytes after a real header
// measure the same.
constexpr std::size_t PNG_STAND_IN_BYTES = 40000, THUMBNAIL_STAND_IN_BYTES = 6000;

std::string PngStandIn(uint32_t w, uint32_t h, std::size_t size, std::mt19937_64& rng) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  png += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
  while (png.size() < size) png += static_cast<char>(rng());
  return png;
}

// `images` pictures after the texts of `path`, their times spread among the
// texts' (the import puts every item in its place by time), copied from
// each program in turn.
void AppendPictures(const std::string& path, std::size_t texts, std::size_t images, std::mt19937_64& rng) {
  std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::app);
  const char* programs[] = {"mspaint.exe", "chrome.exe", "snippingtool.exe", "firefox.exe", "gimp.exe"};
  archive::Item picture;
  picture.kind = archive::ItemKind::IMAGE;
  for (std::size_t k = 0; k < images; ++k) {
    char digest[33];
    std::snprintf(digest, sizeof digest, "%032zx", k);
    picture.image.digest = digest;
    picture.image.width = 1920, picture.image.height = 1080;
    picture.image.png = PngStandIn(1920, 1080, PNG_STAND_IN_BYTES, rng);
    picture.image.thumbnail = PngStandIn(96, 54, THUMBNAIL_STAND_IN_BYTES, rng);
    picture.copiedMs = 1700000000000 + static_cast<int64_t>(k * texts / images) * 1000 + 500;
    picture.program = programs[k % 5];
    out << archive::ItemToJsonLine(picture) << '\n';
  }
}

void Run(const std::string& corpusText, std::size_t n, const std::string& folder, std::size_t images) {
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
  if (images) AppendPictures(jsonl, pieces.size(), images, rng);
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
  if (images) {
    for (const char16_t* q : {u"image", u"image chrome", u"im"}) {
      const auto t0 = Clock::now();
      const std::size_t found = a->Search(q, 50).size();
      std::printf("pictures' query \"%s\": %zu found in %.2f ms\n", archive::ToUtf8(q).c_str(), found,
                  Ms(Clock::now() - t0));
    }
  }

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
  std::size_t images = 0;
  if (argc > 1 && std::strncmp(argv[1], "--images=", 9) == 0) {
    images = std::strtoull(argv[1] + 9, nullptr, 10);
    --argc, ++argv;
  }
  BenchStart start;
  if (!ReadBenchStart(argc, argv, "bench_archive", CORVELLA_SQL_CORPUS, start)) return 1;
  const std::string scratch = (fs::temp_directory_path() / "corvella-bench-archive").u8string();
  if (images) std::printf("%zu pictures among the items\n", images);
  for (std::size_t n : start.sizes) Run(start.text, n, scratch, images);
  return 0;
}
