// Caps+F1's history window at size, over an archive of N items of real text
// cut into clipboard-sized pieces: Caps+F1 to the window shown with its
// first rows; each keystroke of a typed query (three characters or more) to
// its first screen of matches shown, beside the same query as a plain
// LIKE '%q%' scan of the same table; one- and two-character queries to
// their first rows and to completion, rare pairs included. Cross-built, the
// shipped window itself is timed under Wine (the list painted); natively,
// the list's model that the window shows.
//
//   bench_history_window <text folder> <items>...   e.g. bench_history_window ../shared/corpus 100000 1000000
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/archive/archive_corpus.h"
#include "host/archive/cipher_connection.h"
#include "host/history_list_model.h"

#ifdef _WIN32
#include <windows.h>

#include "host/win32/history_window.h"
#include "host/win32/host_layout.h"
#include "host/win32/kept_stores.h"
#include "host/win32/plugin_set.h"
#endif

using namespace benchcorpus;

namespace {

constexpr int OPENINGS = 40;

// What the window puts on screen for a query, the way it does it.
class Screen {
 public:
  explicit Screen(archive::Archive& a) : archive_(a) {}
  virtual ~Screen() = default;
  // Caps+F1 to the window with its first rows; a query typed into it.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Type(const std::u16string& query) = 0;
  // The scan of a short query carried on to its end, as the timer does.
  virtual void FinishScan() = 0;
  virtual std::size_t rows() const = 0;
  virtual const char* name() const = 0;
  // Where the keystrokes' time went, when the screen can tell.
  virtual void Report() const {}

 protected:
  archive::Archive& archive_;
};

// The model alone, as the window drives it: the first screen of a scan
// within its frame, the rest a step at a time.
class ModelScreen : public Screen {
 public:
  using Screen::Screen;
  void Open() override {
    model_ = std::make_unique<host::HistoryListModel>(archive_);
    model_->SetQuery(u"");
  }
  void Close() override { model_.reset(); }
  void Type(const std::u16string& query) override {
    model_->SetQuery(query);
    const auto start = Clock::now();
    while (model_->scanning() && model_->rows().size() < host::HistoryListModel::PAGE_ROWS &&
           Ms(Clock::now() - start) < 10 && model_->Continue(500)) {
    }
  }
  void FinishScan() override {
    while (model_->Continue()) {
    }
  }
  std::size_t rows() const override { return model_ ? model_->rows().size() : 0; }
  const char* name() const override { return "the list's model"; }

 private:
  std::unique_ptr<host::HistoryListModel> model_;
};

#ifdef _WIN32
// The shipped window: opened, typed into through its search box, its list
// painted before the clock stops.
class WindowScreen : public Screen {
 public:
  explicit WindowScreen(archive::Archive& a)
      : Screen(a), window_(hook_, commands_, view_, [this](std::string&) { return &archive_; }) {
    window_.Prepare();  // as the host does once the archive is open
  }
  void Open() override {
    std::string why;
    window_.Open(why);
    Paint();
  }
  void Close() override { window_.Close(); }
  // A query one character longer than the box's text is that character
  // typed, as a keystroke comes; any other replaces the text.
  void Type(const std::u16string& query) override {
    const std::wstring wanted(query.begin(), query.end());
    const auto t0 = Clock::now();
    if (wanted.size() == typed_.size() + 1 && wanted.compare(0, typed_.size(), typed_) == 0)
      SendMessageW(window_.searchBox(), WM_CHAR, wanted.back(), 0);
    else
      SetWindowTextW(window_.searchBox(), wanted.c_str());
    const auto t1 = Clock::now();
    typed_ = wanted;
    Paint();
    if (wanted.size() >= 3) {
      handled_.push_back(Ms(t1 - t0));
      painted_.push_back(Ms(Clock::now() - t1));
    }
  }
  void Report() const override {
    std::printf("  of which the key handled (the query, the list and the box told) p50 %.2f ms, p95 %.2f ms; "
                "the window painted p50 %.2f ms, p95 %.2f ms\n",
                Percentile(handled_, 50), Percentile(handled_, 95), Percentile(painted_, 50), Percentile(painted_, 95));
  }
  void FinishScan() override {
    MSG msg;
    while (window_.model() && window_.model()->scanning() && GetMessageW(&msg, nullptr, 0, 0)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Paint();
  }
  std::size_t rows() const override { return window_.model() ? window_.model()->rows().size() : 0; }
  const char* name() const override { return "the shipped window"; }

 private:
  void Paint() {
    if (window_.window()) UpdateWindow(window_.window());
    if (window_.list()) UpdateWindow(window_.list());
  }
  host::HookLibrary hook_;
  host::PluginSet plugins_;
  host::HostLayout layout_;
  host::HostView view_{layout_, hook_, plugins_};
  host::KeptStores stores_{hook_, [](const std::string&) {}, [](const std::string&) {}};
  host::HostCommands commands_{hook_, plugins_, view_, stores_};
  host::HistoryWindow window_;
  std::wstring typed_;
  std::vector<double> handled_, painted_;
};
#endif

void Measure(Screen& screen, const std::vector<std::string>& words, archive::Connection& plain) {
  std::printf("-- %s\n", screen.name());
  std::vector<double> opens;
  for (int i = 0; i < OPENINGS; ++i) {
    const auto t0 = Clock::now();
    screen.Open();
    opens.push_back(Ms(Clock::now() - t0));
    if (screen.rows() == 0) std::printf("no rows shown\n");
    screen.Close();
  }
  std::printf("Caps+F1 to the window with its first rows (%d): p50 %.2f ms, p95 %.2f ms\n", OPENINGS,
              Percentile(opens, 50), Percentile(opens, 95));

  // Each word, and now and then two, typed key by key into the emptied box
  // of one open window; each keystroke from the third character on timed,
  // and as LIKE beside it.
  std::vector<std::string> typed;
  for (std::size_t i = 0; i < words.size(); ++i) {
    typed.push_back(words[i]);
    if (i % 4 == 0 && i + 1 < words.size()) typed.push_back(words[i] + " " + words[i + 1].substr(0, 3));
  }
  std::string error;
  archive::Statement like = archive::Prepare(
      plain.get(), "SELECT id, body FROM items WHERE body LIKE ?1 ESCAPE '\\' ORDER BY id DESC LIMIT 50", error);
  screen.Open();
  std::vector<double> keys, likes, ratios;
  std::size_t queries = 0;
  for (const std::string& text : typed) {
    screen.Type(u"");
    for (std::size_t k = 1; k <= text.size(); ++k) {
      const std::string query = text.substr(0, k);
      const auto t0 = Clock::now();
      screen.Type(archive::FromUtf8(query));
      if (k < 3) continue;
      keys.push_back(Ms(Clock::now() - t0));
      if (queries++ % 3 != 0 || !like) continue;  // LIKE on every third: each one may read the whole table
      const auto l0 = Clock::now();
      {
        archive::Use u(like);
        u.BindText(1, LikePattern(query));
        while (u.Step() == SQLITE_ROW) {
        }
      }
      likes.push_back(Ms(Clock::now() - l0));
      ratios.push_back(likes.back() / std::max(keys.back(), 1e-3));
    }
  }
  std::printf("keystroke to the first screen (3+ characters, %zu queries): p50 %.2f ms, p95 %.2f ms, max %.2f ms\n",
              queries, Percentile(keys, 50), Percentile(keys, 95), Percentile(keys, 100));
  screen.Report();
  if (!likes.empty())
    std::printf("  the same queries as LIKE '%%q%%' (%zu): p50 %.2f ms, p95 %.2f ms; LIKE/window p95 %.0fx, "
                "per query median %.0fx\n",
                likes.size(), Percentile(likes, 50), Percentile(likes, 95),
                Percentile(likes, 95) / std::max(Percentile(keys, 95), 1e-3), Percentile(ratios, 50));

  // One and two characters: the first rows within the keystroke, the rest
  // from the timer; common letters, rare pairs, another script.
  for (const char16_t* q : {u"e", u"s", u"se", u"on", u"qz", u"zx", u"jq", u"\u0416", u"\u03c3"}) {
    // Typed into the emptied box; the last key timed.
    const std::u16string query(q);
    screen.Type(u"");
    if (query.size() > 1) screen.Type(query.substr(0, query.size() - 1));
    const auto t0 = Clock::now();
    screen.Type(query);
    const double first = Ms(Clock::now() - t0);
    const std::size_t firstRows = screen.rows();
    screen.FinishScan();
    const double done = Ms(Clock::now() - t0);
    double likeMs = 0;
    if (like) {
      const auto l0 = Clock::now();
      archive::Use u(like);
      u.BindText(1, LikePattern(archive::ToUtf8(q)));
      while (u.Step() == SQLITE_ROW) {
      }
      likeMs = Ms(Clock::now() - l0);
    }
    std::printf("  \"%s\": first screen %.2f ms (%zu rows), complete %.1f ms (%zu rows); LIKE %.1f ms, %.1fx\n",
                archive::ToUtf8(q).c_str(), first, firstRows, done, screen.rows(), likeMs,
                likeMs / std::max(done, 1e-3));
  }
  screen.Close();
}

void Run(const std::string& corpusText, std::size_t n, const std::string& folder) {
  std::mt19937_64 rng(20270104 + n);
  std::printf("== %zu items\n", n);
  std::vector<std::string> pieces = Pieces(corpusText, n, rng);
  const std::vector<std::string> words = Words(pieces, 60, rng);
  const fs::path dir = fs::u8path(folder);
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string db = (dir / "CorvellaHistory.db").u8string(), jsonl = (dir / "history.jsonl").u8string();
  WriteJsonLines(pieces, jsonl);
  std::vector<std::string>().swap(pieces);

  OpenSealer sealer;
  archive::ArchiveOptions options;
  options.path = db;
  options.sealer = &sealer;
  options.checkOnOpen = false;
  archive::OpenResult opened;
  std::unique_ptr<archive::Archive> a = archive::Archive::Open(options, opened);
  if (!a) {
    std::printf("cannot open: %s\n", opened.message.c_str());
    return;
  }
  {
    std::ifstream in(fs::u8path(jsonl), std::ios::binary);
    const archive::ImportResult r = a->Import(in);
    if (!r.ok) std::printf("import: %s\n", r.message.c_str());
  }
  std::string key, error;
  {
    std::ifstream k(fs::u8path((dir / "CorvellaHistory.key").u8string()), std::ios::binary);
    key.assign(std::istreambuf_iterator<char>(k), std::istreambuf_iterator<char>());
  }
  archive::Connection plain;
  if (!archive::OpenConnection(db, key, archive::Role::READER, plain, error)) std::printf("no LIKE: %s\n", error.c_str());
  {
    ModelScreen model(*a);
    Measure(model, words, plain);
  }
#ifdef _WIN32
  {
    WindowScreen window(*a);
    Measure(window, words, plain);
  }
#endif
  plain.reset();
  a.reset();
  fs::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  BenchStart start;
  if (!ReadBenchStart(argc, argv, "bench_history_window", CORVELLA_SQL_CORPUS, start)) return 1;
  const std::string scratch = (fs::temp_directory_path() / "corvella-bench-window").u8string();
  for (std::size_t n : start.sizes) Run(start.text, n, scratch);
  return 0;
}
