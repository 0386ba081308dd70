// What the archive's benchmarks share: the corpus read and cut into
// clipboard-sized pieces (about 250 bytes, from random places of real text),
// an archive filled with them through an import, words of the pieces for
// typed queries, the LIKE pattern of a query, a key kept in the clear so
// that a plain connection can read the same table, and percentiles.
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#ifdef __linux__
#include <unistd.h>
#endif

#include "host/archive/archive.h"
#include "host/archive/history_jsonl.h"
#include "host/archive/search_text.h"

namespace benchcorpus {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The benchmark keeps its key in the clear: it reads the database beside
// the archive for the LIKE scan.
struct OpenSealer : archive::KeySealer {
  bool Seal(const std::string& plain, std::string& sealed) override {
    sealed = plain;
    return true;
  }
  bool Unseal(const std::string& sealed, std::string& plain) override {
    plain = sealed;
    return true;
  }
};

inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

inline double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size())));
  return v[i];
}

inline long ResidentKiB() {
#ifdef __linux__
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
#else
  return -1;
#endif
}

// Every regular file under `folder`, as one text (UTF-8 as the files hold it).
inline std::string ReadCorpus(const std::string& folder) {
  std::string text;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(fs::u8path(folder)))
    if (e.is_regular_file() && e.file_size() < 64 * 1024 * 1024) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::ifstream in(f, std::ios::binary);
    text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    text += '\n';
  }
  return text;
}

// What both archive benchmarks start from: the corpus folder (argv[1], or
// `fallback`) read whole and the item counts to run (argv[2] on, 100,000
// when none). False, with the reason on stderr, when the corpus holds too
// little text to cut a million different pieces from.
struct BenchStart {
  std::string corpus, text;
  std::vector<std::size_t> sizes;
};
inline bool ReadBenchStart(int argc, char** argv, const char* program, const std::string& fallback, BenchStart& start) {
  start.corpus = argc > 1 ? argv[1] : fallback;
  for (int i = 2; i < argc; ++i) start.sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (start.sizes.empty()) start.sizes.push_back(100000);
  start.text = ReadCorpus(start.corpus);
  if (start.text.size() < 1000000) {
    std::fprintf(stderr, "%s: %s holds too little text (%zu bytes)\n", program, start.corpus.c_str(),
                 start.text.size());
    return false;
  }
  std::printf("%s; corpus %.1f MB from %s\n", archive::LibraryVersions().c_str(), start.text.size() / 1e6,
              start.corpus.c_str());
  return true;
}

inline bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Pieces of about 250 bytes (exponentially spread, 8 to 4000) from random
// places of the corpus, cut at character boundaries.
inline std::vector<std::string> Pieces(const std::string& corpus, std::size_t n, std::mt19937_64& rng) {
  std::exponential_distribution<double> length(1.0 / 242);
  std::uniform_int_distribution<std::size_t> at(0, corpus.size() - 4100);
  std::vector<std::string> pieces;
  pieces.reserve(n);
  while (pieces.size() < n) {
    std::size_t from = at(rng), to = from + 8 + std::min<std::size_t>(3992, static_cast<std::size_t>(length(rng)));
    while (from < to && IsContinuation(corpus[from])) ++from;
    while (to < corpus.size() && IsContinuation(corpus[to])) ++to;
    std::string piece = corpus.substr(from, to - from);
    std::u16string text;
    if (archive::FromUtf8(piece, text) && piece.find_first_not_of(" \t\r\n") != std::string::npos)
      pieces.push_back(std::move(piece));
  }
  return pieces;
}

// Words of three or more letters of the corpus, for the typed queries.
inline std::vector<std::string> Words(const std::vector<std::string>& pieces, std::size_t n, std::mt19937_64& rng) {
  std::vector<std::string> words;
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  while (words.size() < n) {
    const std::string& p = pieces[pick(rng)];
    std::size_t i = 0;
    std::vector<std::string> here;
    while (i < p.size()) {
      while (i < p.size() && !std::isalpha(static_cast<unsigned char>(p[i]))) ++i;
      const std::size_t s = i;
      while (i < p.size() && (std::isalnum(static_cast<unsigned char>(p[i])) || p[i] == '_')) ++i;
      if (i - s >= 4 && i - s <= 14) here.push_back(p.substr(s, i - s));
    }
    if (!here.empty()) words.push_back(here[pick(rng) % here.size()]);
  }
  return words;
}

inline std::string LikePattern(const std::string& q) {
  std::string p = "%";
  for (char c : q) {
    if (c == '%' || c == '_' || c == '\\') p += '\\';
    p += c;
  }
  return p + "%";
}


// The pieces as the JSON Lines an import reads, with a time a second apart
// and one of a few programs each.
inline void WriteJsonLines(const std::vector<std::string>& pieces, const std::string& path) {
  std::ofstream out(fs::u8path(path), std::ios::binary);
  const char* programs[] = {"notepad.exe", "sqldeveloper.exe", "chrome.exe", "code.exe", "outlook.exe"};
  archive::Item item;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    item.text = archive::FromUtf8(pieces[i]);
    item.copiedMs = 1700000000000 + static_cast<int64_t>(i) * 1000;
    item.program = programs[i % 5];
    out << archive::ItemToJsonLine(item) << '\n';
  }
}

}  // namespace benchcorpus
