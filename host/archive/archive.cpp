// The archive: opening (the key, the checks, moving a bad database aside),
// the writer thread and its transactions, the limits, clearing, importing,
// and the searches on the reading connection.
#include "host/archive/archive.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <deque>
#include <map>
#include <istream>
#include <ostream>
#include <sstream>

#include "host/archive/cipher_connection.h"
#include "host/archive/history_jsonl.h"
#include "host/archive/random_bytes.h"
#include "host/archive/search_text.h"
#include "host/aside_copy.h"

namespace archive {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t KEY_BYTES = 32;
// Ids are dense (one more than the newest), because the full-text index
// keeps each of its entries as the distance from the previous id: a gap of
// one takes a byte.
constexpr int64_t MS_PER_DAY = 86400000;
constexpr int SCHEMA_VERSION = 1;
// What the full-text index gathers in memory before it writes a segment,
// during an import (its own default is 1 MiB): four times fewer segments to
// merge, for a few megabytes more while the import runs. An ordinary
// transaction writes what it gathered at its commit anyway.
constexpr int IMPORT_INDEX_BUFFER_BYTES = 4 * 1024 * 1024;
// The writer's page cache while an import runs (its own is 8 MiB): the
// duplicates' index of a million items is written all over, and the pages
// that stay in memory are not written to the WAL and read back again.
constexpr int IMPORT_CACHE_KIB = 32768;

constexpr char SCHEMA[] = R"(
CREATE TABLE items(
  id INTEGER PRIMARY KEY,
  kind INTEGER NOT NULL,
  body BLOB NOT NULL,
  hash INTEGER NOT NULL,
  copied INTEGER NOT NULL,
  program TEXT NOT NULL,
  pinned INTEGER NOT NULL DEFAULT 0);
CREATE INDEX items_hash ON items(hash);
CREATE INDEX items_pinned ON items(id) WHERE pinned = 1;
CREATE TABLE totals(one INTEGER PRIMARY KEY CHECK(one = 1), items INTEGER NOT NULL, bytes INTEGER NOT NULL);
INSERT INTO totals VALUES(1, 0, 0);
CREATE TRIGGER items_added AFTER INSERT ON items BEGIN
  UPDATE totals SET items = items + 1, bytes = bytes + octet_length(new.body) + octet_length(new.program);
END;
CREATE TRIGGER items_removed AFTER DELETE ON items BEGIN
  UPDATE totals SET items = items - 1, bytes = bytes - octet_length(old.body) - octet_length(old.program);
END;
CREATE VIRTUAL TABLE search USING fts5(folded, content='', contentless_delete=1, detail=none,
  tokenize='trigram case_sensitive 1');
INSERT INTO search(search, rank) VALUES('secure-delete', 1);
)";

constexpr char ITEM_COLUMNS[] = "id, kind, body, copied, program, pinned";

fs::path PathOf(const std::string& utf8) { return fs::u8path(utf8); }

std::string NameOf(const std::string& utf8) { return PathOf(utf8).filename().u8string(); }

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(PathOf(path), ec);
}

void Remove(const std::string& path) {
  std::error_code ec;
  fs::remove(PathOf(path), ec);
}

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  bytes = s.str();
  return !in.bad();
}

// Beside the file and moved over it: a kill leaves the old file or the new.
bool WriteWhole(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".new";
  {
    std::ofstream out(PathOf(part), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(PathOf(part), PathOf(path), ec);
  return !ec;
}

// Moves the database (with its WAL, which holds its latest pages) aside
// under the first name that is free for both; the shared-memory index
// belongs to no file any more and goes.
bool MoveAside(const std::string& path, std::string& aside, std::string& error) {
  aside = host::MoveAside(path, error, {"-wal"});
  if (aside.empty()) return false;
  if (Exists(path + "-wal")) host::MoveWithoutReplacing(path + "-wal", aside + "-wal", error);
  Remove(path + "-shm");
  return true;
}

// The sentence for the status line and the log.
std::string AsideMessage(const std::string& path, const std::string& reason, const std::string& aside) {
  return "The history " + NameOf(path) + " could not be read (" + reason + "); it was moved to " + NameOf(aside) +
         " and a new history was started";
}

std::string KeyPathFor(const std::string& db) {
  fs::path p = PathOf(db);
  p.replace_extension(".key");
  return p.u8string();
}

int64_t SystemNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

int64_t BodyHash(ItemKind kind, std::string_view body) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211ull;
  };
  mix(static_cast<unsigned char>(kind));
  for (char c : body) mix(static_cast<unsigned char>(c));
  // 32 bits: four bytes in each row and in the index instead of eight; a
  // collision only costs a comparison of the bodies.
  return static_cast<int64_t>((h ^ (h >> 32)) & 0xFFFFFFFFu);
}

bool ReadItem(const Use& row, Item& item) {
  item.id = row.Int(0);
  item.kind = row.Int(1) == static_cast<int>(ItemKind::FILES) ? ItemKind::FILES : ItemKind::TEXT;
  if (!FromUtf8(row.Bytes(2), item.text)) return false;
  item.copiedMs = row.Int(3);
  item.program = std::string(row.Bytes(4));
  item.pinned = row.Int(5) != 0;
  return true;
}

std::string SelectItems(const char* rest) { return std::string("SELECT ") + ITEM_COLUMNS + " FROM items " + rest; }

}  // namespace

std::u16string JoinPaths(const std::vector<std::u16string>& paths) {
  std::u16string text;
  for (const std::u16string& p : paths) {
    if (!text.empty()) text += u'\n';
    text += p;
  }
  return text;
}

std::vector<std::u16string> SplitPaths(std::u16string_view text) {
  std::vector<std::u16string> paths;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) paths.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return paths;
}

// ---------------------------------------------------------------------------
// The writer: the one connection that changes the database, on its thread.

namespace {

// One line of an import, made ready for its row.
struct ImportLine {
  Item item;
  std::string body;  // the text as the row keeps it
  int64_t hash = 0;
};

// Reads an import's JSON lines on a thread of its own, a batch at a time
// and a few batches ahead, so that the writer's thread does only the
// database's part.
class LineReader {
 public:
  explicit LineReader(std::istream& in) { thread_ = std::thread([this, &in] { Run(in); }); }
  ~LineReader() {
    Stop();
    thread_.join();
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next lines; none once the file has ended (or a line was malformed:
  // then badLine and why say which and how).
  std::vector<ImportLine> Next() {
    std::unique_lock<std::mutex> lock(lock_);
    changed_.wait(lock, [this] { return !ready_.empty() || done_; });
    std::vector<ImportLine> batch;
    if (!ready_.empty()) {
      batch = std::move(ready_.front());
      ready_.pop_front();
      changed_.notify_all();
    }
    return batch;
  }
  // Reads no further.
  void Stop() {
    std::lock_guard<std::mutex> lock(lock_);
    stop_ = true;
    changed_.notify_all();
  }

  // Once Next gave nothing.
  int64_t badLine = 0;
  std::string why;
  bool readFailed = false;

 private:
  static constexpr std::size_t BATCH = 512, AHEAD = 4;

  void Run(std::istream& in) {
    std::vector<ImportLine> batch;
    auto hand = [&] {
      std::unique_lock<std::mutex> lock(lock_);
      changed_.wait(lock, [this] { return stop_ || ready_.size() < AHEAD; });
      if (stop_) return false;
      ready_.push_back(std::move(batch));
      batch = std::vector<ImportLine>();
      changed_.notify_all();
      return true;
    };
    try {
      std::string line;
      int64_t number = 0;
      while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        ImportLine made;
        std::string wrong;
        if (!ItemFromJsonLine(line, made.item, wrong)) {
          std::lock_guard<std::mutex> lock(lock_);
          badLine = number;
          why = "line " + std::to_string(number) + ": " + wrong;
          batch.clear();
          break;
        }
        made.body = ToUtf8(made.item.text);
        made.hash = BodyHash(made.item.kind, made.body);
        batch.push_back(std::move(made));
        if (batch.size() == BATCH && !hand()) return;
      }
      if (in.bad()) readFailed = true;
      if (!batch.empty() && !hand()) return;
    } catch (const std::exception&) {
      readFailed = true;
    }
    std::lock_guard<std::mutex> lock(lock_);
    done_ = true;
    changed_.notify_all();
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::vector<ImportLine>> ready_;
  bool done_ = false, stop_ = false;
  std::thread thread_;
};

}  // namespace

struct Archive::Op {
  // CHECKED: the check after opening has its verdict.
  enum class Kind { ADD, DELETE, PIN, LIMITS, RUN, CHECKED } kind = Kind::ADD;
  Item item;
  bool live = false;  // a copy now: always the newest
  int64_t id = 0;
  bool flag = false;
  Limits limits;
  std::function<bool(Writer&)> run;
  std::promise<bool>* done = nullptr;
  Before before = Before::NOTHING;  // RUN: what the check needs first
  uint64_t ticket = 0;
};

class Archive::Writer {
 public:
  Writer(Connection db, Limits limits, std::function<int64_t()> now)
      : db_(std::move(db)), limits_(limits), now_(std::move(now)) {}

  bool Prepare(std::string& error) {
    struct {
      Statement* s;
      std::string sql;
    } all[] = {
        {&findSame_, "SELECT id, pinned, copied FROM items WHERE hash = ?1 AND kind = ?2 AND body = ?3"},
        {&insert_, "INSERT INTO items(id, kind, body, hash, copied, program, pinned) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)"},
        {&index_, "INSERT INTO search(rowid, folded) VALUES(?1, ?2)"},
        {&remove_, "DELETE FROM items WHERE id = ?1"},
        {&unindex_, "DELETE FROM search WHERE rowid = ?1"},
        {&pin_, "UPDATE items SET pinned = ?2 WHERE id = ?1"},
        {&byTime_, "SELECT id FROM items ORDER BY copied, id"},
        {&newestTime_, "SELECT copied FROM items ORDER BY id DESC LIMIT 1"},
        {&shift_, "UPDATE items SET id = id + ?1"},
        {&renumber_, "UPDATE items SET id = ?2 WHERE id = ?1"},
        {&bodiesFrom_, "SELECT id, body FROM items WHERE id >= ?1 ORDER BY id"},
        {&maxId_, "SELECT max(id) FROM items"},
        {&cacheSize_, "PRAGMA cache_size"},
        {&totals_, "SELECT items, bytes FROM totals"},
        {&oldest_, "SELECT id, octet_length(body) + octet_length(program) FROM items WHERE pinned = 0 ORDER BY id LIMIT ?1"},
        {&oldestTimes_, "SELECT id, copied FROM items WHERE pinned = 0 ORDER BY id"},
    };
    for (auto& p : all) {
      *p.s = archive::Prepare(db_.get(), p.sql.c_str(), error);
      if (!*p.s) return false;
    }
    Use last(maxId_);
    last_ = last.Step() == SQLITE_ROW ? last.Int(0) : 0;
    return true;
  }

  sqlite3* db() const { return db_.get(); }
  void SetLimits(const Limits& limits) { limits_ = limits; }

  // The items a transaction adds go into the index at its commit, in one
  // pass in the order of their numbers: the full-text index writes what it
  // holds in memory to the disk at every statement that may need undoing
  // (any change of the items, whose triggers keep the totals), so indexing
  // each item beside its row would make a new segment of the index per item
  // and merge them over and over.
  bool Begin(std::string& error) {
    if (!Execute(db_.get(), "BEGIN IMMEDIATE", error)) return false;
    unindexedFrom_ = last_ + 1;
    return true;
  }
  bool Commit(std::string& error) { return IndexUnindexed(error) && Execute(db_.get(), "COMMIT", error); }
  void Rollback() {
    unindexedFrom_ = std::numeric_limits<int64_t>::max();
    watchingOrder_ = false;
    std::string ignored;
    if (!sqlite3_get_autocommit(db_.get())) Execute(db_.get(), "ROLLBACK", ignored);
  }

  enum class Added { NEW, MOVED, MERGED, FAILED };

  // A new item goes on top (Import puts its items in their places by time
  // afterwards). A text that is there already moves up with a live copy; an
  // imported one moves it only when it is the newer.
  Added Add(const Item& item, bool live, std::string& error) {
    const std::string body = ToUtf8(item.text);
    return Add(item, body, BodyHash(item.kind, body), live, error);
  }

  // `body` and `hash` made from the item already.
  Added Add(const Item& item, const std::string& body, int64_t hash, bool live, std::string& error) {
    bool pinned = item.pinned;
    {
      Use same(findSame_);
      same.Bind(1, hash).Bind(2, static_cast<int64_t>(item.kind)).Bind(3, body);
      if (same.Step() == SQLITE_ROW) {
        const int64_t oldId = same.Int(0);
        const bool oldPinned = same.Int(1) != 0;
        if (!live && same.Int(2) >= item.copiedMs) {
          if (pinned && !oldPinned && !SetPinned(oldId, true, error)) return Added::FAILED;
          return Added::MERGED;
        }
        pinned = pinned || oldPinned;
        if (!Remove(oldId, error)) return Added::FAILED;
        return Insert(item, body, hash, pinned, error) ? Added::MOVED : Added::FAILED;
      }
    }
    return Insert(item, body, hash, pinned, error) ? Added::NEW : Added::FAILED;
  }

  bool Remove(int64_t id, std::string& error) {
    Use r(remove_);
    r.Bind(1, id);
    if (r.Step() != SQLITE_DONE) return Fail(error);
    session_.erase(id);
    if (sqlite3_changes(db_.get()) == 0 || id >= unindexedFrom_) return true;
    Use u(unindex_);
    u.Bind(1, id);
    return u.Step() == SQLITE_DONE || Fail(error);
  }

  bool SetPinned(int64_t id, bool pinned, std::string& error) {
    Use p(pin_);
    p.Bind(1, id).Bind(2, pinned ? 1 : 0);
    if (p.Step() != SQLITE_DONE) return Fail(error);
    const auto kept = session_.find(id);
    if (kept != session_.end()) kept->second.pinned = pinned;
    return true;
  }

  // While on, every item added is also kept in memory as its row is, until
  // TakeSession or Keep(false): what a database found damaged after opening
  // hands to the new one.
  void Keep(bool on) {
    keeping_ = on;
    if (!on) session_.clear();
  }
  std::vector<Item> TakeSession() {
    std::vector<Item> items;
    for (auto& kept : session_) items.push_back(std::move(kept.second));
    Keep(false);
    return items;
  }

  // Inside the open transaction: the oldest unpinned items past each limit go.
  bool EnforceLimits(std::string& error) {
    std::vector<int64_t> doomed;
    if (limits_.maxDays > 0) {
      // The list's order is the order of the times: the old ones come first.
      const int64_t cutoff = now_() - limits_.maxDays * MS_PER_DAY;
      Use older(oldestTimes_);
      while (older.Step() == SQLITE_ROW && older.Int(1) < cutoff) doomed.push_back(older.Int(0));
    }
    if (!RemoveAll(doomed, error)) return false;
    int64_t items = 0, bytes = 0;
    {
      Use t(totals_);
      if (t.Step() != SQLITE_ROW) return Fail(error);
      items = t.Int(0), bytes = t.Int(1);
    }
    const int64_t maxBytes = limits_.maxMB > 0 ? limits_.maxMB * 1024 * 1024 : 0;
    const int64_t overItems = limits_.maxItems > 0 ? items - limits_.maxItems : 0;
    const int64_t overBytes = maxBytes > 0 ? bytes - maxBytes : 0;
    if (overItems <= 0 && overBytes <= 0) return true;
    {
      Use oldest(oldest_);
      oldest.Bind(1, std::max<int64_t>(items, 0));
      int64_t n = 0, freed = 0;
      while ((n < overItems || freed < overBytes) && oldest.Step() == SQLITE_ROW) {
        doomed.push_back(oldest.Int(0));
        freed += oldest.Int(1);
        ++n;
      }
    }
    return RemoveAll(doomed, error);
  }

  // Every row and index entry out, then the file rebuilt and the WAL cut to
  // nothing: secure delete has overwritten the freed cells, VACUUM leaves no
  // free page, the checkpoint writes the new pages over the old.
  bool Clear(std::string& error) {
    if (!Begin(error)) return false;
    if (!Execute(db_.get(),
                 "DELETE FROM items; INSERT INTO search(search) VALUES('delete-all');"
                 "UPDATE totals SET items = 0, bytes = 0;",
                 error) ||
        !Commit(error)) {
      Rollback();
      return false;
    }
    last_ = 0;
    session_.clear();
    return Execute(db_.get(), "VACUUM; PRAGMA wal_checkpoint(TRUNCATE);", error);
  }

  ImportResult Import(std::istream& in) {
    ImportResult result;
    std::string error;
    if (!Begin(error)) {
      result.message = error;
      return result;
    }
    const std::string buffer = "INSERT INTO search(search, rank) VALUES('hashsize', " +
                               std::to_string(IMPORT_INDEX_BUFFER_BYTES) + ")";
    if (!Execute(db_.get(), buffer.c_str(), error)) {
      Rollback();
      result.message = error;
      return result;
    }
    struct LargerCache {
      sqlite3* db;
      std::string before;
      ~LargerCache() {
        std::string ignored;
        Execute(db, ("PRAGMA cache_size = " + before).c_str(), ignored);
      }
    } cache{db_.get(), "-8192"};
    {
      Use size(cacheSize_);
      if (size.Step() == SQLITE_ROW) cache.before = std::to_string(size.Int(0));
    }
    Execute(db_.get(), ("PRAGMA cache_size = -" + std::to_string(IMPORT_CACHE_KIB)).c_str(), error);
    {
      Use newest(newestTime_);
      lastTime_ = newest.Step() == SQLITE_ROW ? newest.Int(0) : std::numeric_limits<int64_t>::min();
    }
    inOrder_ = true;
    watchingOrder_ = true;
    LineReader lines(in);
    for (std::vector<ImportLine> batch; !(batch = lines.Next()).empty();) {
      for (const ImportLine& line : batch) {
        switch (Add(line.item, line.body, line.hash, false, error)) {
          case Added::NEW: ++result.added; break;
          case Added::MOVED: case Added::MERGED: ++result.merged; break;
          case Added::FAILED:
            Rollback();
            result = ImportResult();
            result.message = error;
            return result;
        }
      }
    }
    if (lines.badLine) {
      Rollback();
      result = ImportResult();
      result.badLine = lines.badLine;
      result.message = lines.why;
      return result;
    }
    if (lines.readFailed || (result.added + result.merged > 0 && !KeepTimeOrder(error)) || !EnforceLimits(error) ||
        !Commit(error)) {
      Rollback();
      result = ImportResult();
      result.message = lines.readFailed ? "the file could not be read" : error;
      return result;
    }
    result.ok = true;
    return result;
  }

 private:
  bool Fail(std::string& error) {
    error = sqlite3_errmsg(db_.get());
    return false;
  }

  bool Insert(const Item& item, const std::string& body, int64_t hash, bool pinned, std::string& error) {
    const int64_t id = last_ + 1;
    {
      Use ins(insert_);
      ins.Bind(1, id).Bind(2, static_cast<int64_t>(item.kind)).Bind(3, body).Bind(4, hash);
      ins.Bind(5, item.copiedMs).BindText(6, item.program).Bind(7, pinned ? 1 : 0);
      if (ins.Step() != SQLITE_DONE) return Fail(error);
    }
    last_ = std::max(last_, id);  // indexed at the commit
    if (watchingOrder_) {
      inOrder_ = inOrder_ && item.copiedMs >= lastTime_;
      lastTime_ = item.copiedMs;
    }
    if (keeping_) {
      Item& kept = session_[id] = item;
      kept.id = id;
      kept.pinned = pinned;
    }
    return true;
  }

  bool Index(int64_t id, const std::string& folded, std::string& error) {
    Use ix(index_);
    ix.Bind(1, id).BindText(2, folded);
    return ix.Step() == SQLITE_DONE || Fail(error);
  }

  // The items from unindexedFrom_ on into the index, in the order of their
  // numbers (which keeps the index's segments few and its lists of numbers
  // short).
  bool IndexUnindexed(std::string& error) {
    Use all(bodiesFrom_);
    all.Bind(1, unindexedFrom_);
    std::u16string room;
    std::string folded;
    int rc;
    while ((rc = all.Step()) == SQLITE_ROW) {
      if (!FoldUtf8ToUtf8(all.Bytes(1), room, folded)) folded = ToUtf8(FoldForSearch(FromUtf8(all.Bytes(1))));
      if (!Index(all.Int(0), folded, error)) return false;
    }
    if (rc != SQLITE_DONE) return Fail(error);
    unindexedFrom_ = std::numeric_limits<int64_t>::max();
    return true;
  }

  // Imported items went on top; when their times put them elsewhere, every
  // item is numbered again in the order of its time (1, 2, … so the index
  // stays small) and the index is emptied, to be made again for the new
  // numbers.
  bool KeepTimeOrder(std::string& error) {
    watchingOrder_ = false;
    if (inOrder_) return true;
    std::vector<int64_t> order;
    {
      Use ids(byTime_);
      while (ids.Step() == SQLITE_ROW) order.push_back(ids.Int(0));
    }
    const int64_t shift = last_ + 1;
    {
      Use up(shift_);
      up.Bind(1, shift);
      if (up.Step() != SQLITE_DONE) return Fail(error);
    }
    for (std::size_t k = 0; k < order.size(); ++k) {
      Use r(renumber_);
      r.Bind(1, order[k] + shift).Bind(2, static_cast<int64_t>(k) + 1);
      if (r.Step() != SQLITE_DONE) return Fail(error);
    }
    if (!Execute(db_.get(), "INSERT INTO search(search) VALUES('delete-all')", error)) return false;
    unindexedFrom_ = 0;
    last_ = static_cast<int64_t>(order.size());
    return true;
  }

  bool RemoveAll(std::vector<int64_t>& ids, std::string& error) {
    for (int64_t id : ids) {
      if (!Remove(id, error)) return false;
    }
    ids.clear();
    return true;
  }

  Connection db_;
  Limits limits_;
  std::function<int64_t()> now_;
  int64_t last_ = 0;
  // Items numbered from here on have no entry in the index yet (while an
  // import runs).
  int64_t unindexedFrom_ = std::numeric_limits<int64_t>::max();
  bool keeping_ = false;
  // While an import runs: whether each item it put on top was no older than
  // the one before (removing an item never breaks the order), and the time
  // of the last one.
  bool watchingOrder_ = false, inOrder_ = true;
  int64_t lastTime_ = 0;
  std::map<int64_t, Item> session_;  // while keeping_: the items added, by number
  Statement findSame_, insert_, index_, remove_, unindex_, pin_, maxId_, totals_, oldest_, oldestTimes_;
  Statement byTime_, newestTime_, shift_, renumber_, bodiesFrom_, cacheSize_;
};

// ---------------------------------------------------------------------------
// Opening.

namespace {

// The database's key: unsealed from the key file, or made and sealed anew
// (with `fresh` set) when there is none or it does not open for this user.
enum class KeyState { OPENED, MADE, FAILED };

KeyState LoadKey(const std::string& keyPath, KeySealer& sealer, std::string& key, std::string& why) {
  std::string sealed;
  if (ReadWhole(keyPath, sealed)) {
    if (sealer.Unseal(sealed, key) && key.size() == KEY_BYTES) return KeyState::OPENED;
    why = "its key does not open for this user";
  } else if (Exists(keyPath)) {
    why = "its key could not be read";
  } else {
    why = "its key is missing";
  }
  return KeyState::FAILED;
}

bool MakeKey(const std::string& keyPath, KeySealer& sealer, std::string& key, std::string& error) {
  key.assign(KEY_BYTES, '\0');
  std::string sealed;
  if (!RandomBytes(key.data(), key.size())) {
    error = "no random key could be made";
    return false;
  }
  if (!sealer.Seal(key, sealed)) {
    error = "the key could not be sealed for this user";
    return false;
  }
  if (!WriteWhole(keyPath, sealed)) {
    error = "the key file could not be written";
    return false;
  }
  return true;
}

// Creates the schema in a new database, or checks an existing one's version.
bool PrepareSchema(sqlite3* db, std::string& error) {
  int version = -1, tables = -1;
  {
    Statement s = Prepare(db, "PRAGMA user_version", error);
    if (!s) return false;
    Use u(s);
    if (u.Step() != SQLITE_ROW) return false;
    version = static_cast<int>(u.Int(0));
  }
  {
    Statement s = Prepare(db, "SELECT count(*) FROM sqlite_schema", error);
    if (!s) return false;
    Use u(s);
    if (u.Step() != SQLITE_ROW) return false;
    tables = static_cast<int>(u.Int(0));
  }
  if (version == 0 && tables == 0) {
    const std::string sql = "BEGIN;" + std::string(SCHEMA) + "PRAGMA user_version = " +
                            std::to_string(SCHEMA_VERSION) + "; COMMIT;";
    if (Execute(db, sql.c_str(), error)) return true;
    Execute(db, "ROLLBACK", error);
    return false;
  }
  if (version != SCHEMA_VERSION) {
    error = "it is not a history of this version";
    return false;
  }
  return true;
}

// What opening reads of a database found there, besides its schema: the
// pages the first screen and the first copies need (the newest items, the
// oldest, the totals, the index's structure), each decrypted and so checked.
bool FirstPagesReadable(sqlite3* db, std::string& error) {
  for (const char* sql : {"SELECT id, body, program FROM items ORDER BY id DESC LIMIT 50",
                          "SELECT id, body FROM items ORDER BY id LIMIT 1", "SELECT items, bytes FROM totals",
                          "SELECT block FROM search_data WHERE id = 10", "SELECT max(hash) FROM items"}) {
    Statement s = Prepare(db, sql, error);
    if (!s) return false;
    Use u(s);
    int rc;
    while ((rc = u.Step()) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      error = sqlite3_errmsg(db);
      return false;
    }
  }
  return true;
}

// PRAGMA quick_check(1): false when it came to no verdict (interrupted, out
// of memory, the disk busy); else `verdict` is "ok" or what it found wrong.
bool QuickCheck(sqlite3* db, std::string& verdict) {
  Statement s = Prepare(db, "PRAGMA quick_check(1)", verdict);
  if (!s) return false;
  Use u(s);
  const int rc = u.Step();
  if (rc == SQLITE_ROW) {
    verdict = std::string(u.Bytes(0));
    return true;
  }
  verdict = sqlite3_errmsg(db);
  return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB;
}

}  // namespace

std::unique_ptr<Archive> Archive::Open(ArchiveOptions options, OpenResult& result) {
  result = OpenResult();
  if (!options.sealer) {
    result.message = "no key sealer";
    return nullptr;
  }
  try {
    std::unique_ptr<Archive> a(new Archive());
    if (!options.now) options.now = SystemNowMs;
    a->options_ = std::move(options);
    a->keyPath_ = KeyPathFor(a->options_.path);
    const std::string& path = a->options_.path;
    const std::string dbName = NameOf(path);
    KeySealer& sealer = *a->options_.sealer;

    std::string key, why, error;
    const bool hadDatabase = Exists(path);
    bool replaced = false;
    auto moveAside = [&](const std::string& reason, bool keyToo) {
      std::string aside, moveError;
      if (!MoveAside(path, aside, moveError)) {
        result.message =
            dbName + " " + reason + " and could not be moved aside (" + moveError + "); the history is off";
        return false;
      }
      if (keyToo && Exists(a->keyPath_)) host::MoveAside(a->keyPath_, moveError);
      replaced = true;
      result.asidePath = aside;
      result.message = AsideMessage(path, reason, aside);
      return true;
    };

    if (LoadKey(a->keyPath_, sealer, key, why) != KeyState::OPENED) {
      if (hadDatabase && !moveAside(why, true)) return nullptr;
      if (!MakeKey(a->keyPath_, sealer, key, error)) {
        result.message = "The history could not be started: " + error;
        return nullptr;
      }
    }

    const bool check = a->options_.checkOnOpen && hadDatabase && !replaced;
    Connection db;
    bool opened = OpenConnection(path, key, Role::WRITER, db, error) && PrepareSchema(db.get(), error) &&
                  (!check || FirstPagesReadable(db.get(), error));
    if (!opened) {
      db.reset();
      if (!moveAside(error, false)) return nullptr;
      opened = OpenConnection(path, key, Role::WRITER, db, error) && PrepareSchema(db.get(), error);
    }
    a->key_ = key;
    if (opened) opened = a->OpenReader(error);
    if (!opened) {
      result.message = "The history could not be started: " + error;
      return nullptr;
    }
    a->writer_.reset(new Writer(std::move(db), a->options_.limits, a->options_.now));
    if (!a->writer_->Prepare(error)) {
      result.message = "The history could not be started: " + error;
      return nullptr;
    }
    result.state = replaced ? OpenResult::State::REPLACED
                   : hadDatabase ? OpenResult::State::OPENED
                                 : OpenResult::State::CREATED;
    if (!replaced) result.message.clear();
    const bool checkLater = check && !replaced;
    a->checkPending_ = checkLater;
    a->writer_->Keep(checkLater);
    if (!checkLater) {
      OpenResult unchecked;
      unchecked.state = OpenResult::State::OPENED;
      a->Checked(unchecked);
    }
    a->writerThread_ = std::thread([p = a.get()] { p->WriterLoop(); });
    if (checkLater) a->StartCheck();
    return a;
  } catch (const std::exception& e) {
    result = OpenResult();
    result.message = std::string("The history could not be started: ") + e.what();
    return nullptr;
  }
}

Archive::~Archive() {
  // An unfinished check is dropped (the next opening checks again).
  StopCheck(true);
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    stopping_ = true;
  }
  queueChanged_.notify_all();
  if (writerThread_.joinable()) writerThread_.join();
  writer_.reset();
  CloseReader();
}

bool Archive::OpenReader(std::string& error) {
  if (!OpenConnection(options_.path, key_, Role::READER, reader_, error)) return false;
  struct {
    Statement* s;
    std::string sql;
  } reads[] = {
      {&readItem_, SelectItems("WHERE id = ?1")},
      {&readOlder_, SelectItems("WHERE id < ?1 ORDER BY id DESC LIMIT ?2")},
      {&readRecent_, SelectItems("WHERE pinned = 0 AND id < ?1 ORDER BY id DESC LIMIT ?2")},
      {&readPinned_, SelectItems("WHERE pinned = 1 ORDER BY id DESC")},
      {&readMatches_, "SELECT rowid FROM search WHERE search MATCH ?1 AND rowid < ?2 ORDER BY rowid DESC"},
  };
  for (auto& r : reads) {
    *r.s = Prepare(reader_.get(), r.sql.c_str(), error);
    if (!*r.s) return false;
  }
  return true;
}

void Archive::CloseReader() {
  readItem_.reset(), readOlder_.reset(), readRecent_.reset(), readPinned_.reset(), readMatches_.reset();
  reader_.reset();
}

// ---------------------------------------------------------------------------
// The check after opening.

void Archive::StartCheck() {
  checkThread_ = std::thread([this] {
    Connection db;
    std::string error, verdict;
    bool decided = false;
    if (OpenConnection(options_.path, key_, Role::READER, db, error)) {
      // Every page is read once: a small cache is as good as a large one.
      Execute(db.get(), "PRAGMA cache_size = -1024", error);
      bool go;
      {
        std::lock_guard<std::mutex> lock(checkLock_);
        go = verdict_ != Verdict::CANCELLED;
        if (go) checking_ = db.get();
      }
      decided = go && QuickCheck(db.get(), verdict);
    }
    {
      std::lock_guard<std::mutex> lock(checkLock_);
      checking_ = nullptr;
      if (verdict_ != Verdict::CANCELLED) {
        verdict_ = !decided ? Verdict::CANCELLED : verdict == "ok" ? Verdict::PASSED : Verdict::FAILED;
        verdictWhy_ = verdict;
      }
    }
    db.reset();
    Op op;
    op.kind = Op::Kind::CHECKED;
    Enqueue(std::move(op));
  });
}

// Waits for the check's thread; `cancel` interrupts the check first.
void Archive::StopCheck(bool cancel) {
  {
    std::lock_guard<std::mutex> lock(checkLock_);
    if (cancel && verdict_ == Verdict::NONE) {
      verdict_ = Verdict::CANCELLED;
      if (checking_) sqlite3_interrupt(checking_);
    }
  }
  std::lock_guard<std::mutex> lock(checkJoinLock_);
  if (checkThread_.joinable()) checkThread_.join();
}

// On the writer's thread, once the check's thread has its verdict.
void Archive::TakeVerdict() {
  if (!checkPending_) return;
  Verdict verdict;
  std::string why;
  {
    std::lock_guard<std::mutex> lock(checkLock_);
    verdict = verdict_;
    why = verdictWhy_;
  }
  if (verdict == Verdict::NONE) return;
  checkPending_ = false;
  if (verdict == Verdict::FAILED) {
    Replace("its check failed (" + why + ")");
    return;
  }
  if (writer_) writer_->Keep(false);
  OpenResult passed;
  passed.state = OpenResult::State::OPENED;
  Checked(passed);
}

// The database found damaged after opening: moved aside as opening would
// have, a new one started with the items added since.
void Archive::Replace(const std::string& reason) {
  OpenResult result;
  result.state = OpenResult::State::REPLACED;
  std::vector<Item> kept = writer_ ? writer_->TakeSession() : std::vector<Item>();
  std::string error, aside;
  {
    std::lock_guard<std::mutex> lock(readLock_);
    CloseReader();
    writer_.reset();
    Connection db;
    bool started = MoveAside(options_.path, aside, error);
    if (!started) error = "it could not be moved aside (" + error + ")";
    started = started && OpenConnection(options_.path, key_, Role::WRITER, db, error) &&
              PrepareSchema(db.get(), error);
    if (started) {
      writer_.reset(new Writer(std::move(db), options_.limits, options_.now));
      started = writer_->Prepare(error) && writer_->Begin(error);
      for (std::size_t i = 0; started && i < kept.size(); ++i)
        started = writer_->Add(kept[i], false, error) != Writer::Added::FAILED;
      started = started && writer_->EnforceLimits(error) && writer_->Commit(error);
      if (!started) writer_->Rollback();
    }
    started = started && OpenReader(error);
    if (!started) {
      writer_.reset();
      CloseReader();
      result.state = OpenResult::State::FAILED;
      result.message = NameOf(options_.path) + " " + reason + "; the history could not be started again: " + error;
      std::lock_guard<std::mutex> queue(queueLock_);
      lastError_ = result.message;
    }
  }
  if (result.state == OpenResult::State::REPLACED) {
    result.asidePath = aside;
    result.message = AsideMessage(options_.path, reason, aside) + ", with the " + std::to_string(kept.size()) +
                     (kept.size() == 1 ? " item" : " items") + " copied since it was opened";
  }
  // The listener hears it before anyone waiting on the verdict goes on, so
  // that what WaitChecked returns has been said.
  if (options_.onReplaced) options_.onReplaced(result);
  Checked(result);
}

void Archive::Checked(const OpenResult& result) {
  {
    std::lock_guard<std::mutex> lock(checkLock_);
    checkResult_ = result;
    checkDone_ = true;
  }
  checkChanged_.notify_all();
}

OpenResult Archive::WaitChecked() {
  std::unique_lock<std::mutex> lock(checkLock_);
  checkChanged_.wait(lock, [this] { return checkDone_; });
  return checkResult_;
}

std::vector<std::string> Archive::Files() const {
  const std::string& p = options_.path;
  return {p, p + "-wal", p + "-shm", keyPath_};
}

std::string Archive::lastError() const {
  std::lock_guard<std::mutex> lock(queueLock_);
  return lastError_;
}

// ---------------------------------------------------------------------------
// The queue.

uint64_t Archive::Enqueue(Op op) {
  uint64_t ticket;
  {
    std::lock_guard<std::mutex> lock(queueLock_);
    // The check's verdict is no change of the caller's: it takes no ticket.
    ticket = op.ticket = op.kind == Op::Kind::CHECKED ? lastTicket_ : ++lastTicket_;
    queue_.push_back(std::move(op));
  }
  queueChanged_.notify_one();
  return ticket;
}

uint64_t Archive::Add(ItemKind kind, std::u16string text, std::string program) {
  Item item;
  item.kind = kind;
  item.text = std::move(text);
  item.program = std::move(program);
  item.copiedMs = options_.now();
  Op op;
  op.live = true;
  op.item = std::move(item);
  return Enqueue(std::move(op));
}

uint64_t Archive::Delete(int64_t id) {
  Op op;
  op.kind = Op::Kind::DELETE;
  op.id = id;
  return Enqueue(std::move(op));
}

uint64_t Archive::SetPinned(int64_t id, bool pinned) {
  Op op;
  op.kind = Op::Kind::PIN;
  op.id = id;
  op.flag = pinned;
  return Enqueue(std::move(op));
}

uint64_t Archive::SetLimits(const Limits& limits) {
  Op op;
  op.kind = Op::Kind::LIMITS;
  op.limits = limits;
  return Enqueue(std::move(op));
}

bool Archive::RunOnWriter(std::function<bool(Writer&)> work, Before before) {
  std::promise<bool> done;
  std::future<bool> result = done.get_future();
  Op op;
  op.kind = Op::Kind::RUN;
  op.run = std::move(work);
  op.done = &done;
  op.before = before;
  Enqueue(std::move(op));
  return result.get();
}

bool Archive::Flush() {
  return RunOnWriter([this](Writer&) {
    std::lock_guard<std::mutex> lock(queueLock_);
    return lastError_.empty();
  });
}

// A check still running is dropped: what it would check goes.
bool Archive::Clear() {
  return RunOnWriter(
      [this](Writer& w) {
        std::string error;
        if (w.Clear(error)) return true;
        std::lock_guard<std::mutex> lock(queueLock_);
        lastError_ = error;
        return false;
      },
      Before::CANCEL_CHECK);
}

// After the check's verdict: an import goes into the database that stays.
ImportResult Archive::Import(std::istream& in) {
  ImportResult result;
  result.message = "the history is not open";
  RunOnWriter(
      [&](Writer& w) {
        result = w.Import(in);
        return result.ok;
      },
      Before::VERDICT);
  return result;
}

// Takes everything queued, applies it in one transaction and commits: the
// copies that came in while the last commit waited for the disk go together.
void Archive::WriterLoop() {
  for (;;) {
    std::vector<Op> batch;
    {
      std::unique_lock<std::mutex> lock(queueLock_);
      queueChanged_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      batch.swap(queue_);
    }
    std::string error;
    bool open = false, allApplied = true;
    uint64_t applied = 0, committed = 0;
    auto record = [&] {
      allApplied = false;
      std::lock_guard<std::mutex> lock(queueLock_);
      lastError_ = error;
    };
    auto commit = [&] {
      if (!open) return;
      open = false;
      if (writer_->EnforceLimits(error) && writer_->Commit(error)) {
        committed = applied;
      } else {
        writer_->Rollback();
        record();
      }
    };
    for (Op& op : batch) {
      try {
        if (op.kind == Op::Kind::CHECKED) {
          commit();
          StopCheck(false);
          TakeVerdict();
          continue;
        }
        if (op.kind == Op::Kind::RUN) {
          commit();
          if (op.before != Before::NOTHING && checkPending_) {
            StopCheck(op.before == Before::CANCEL_CHECK);
            TakeVerdict();
          }
          const bool done = writer_ && op.run(*writer_) && allApplied;
          allApplied = true;
          op.done->set_value(done);
          continue;
        }
        if (!writer_) {
          error = lastError();
          record();
          continue;
        }
        if (!open && !(open = writer_->Begin(error))) {
          record();
          continue;
        }
        bool done = true;
        switch (op.kind) {
          case Op::Kind::ADD:
            if (!op.item.text.empty()) done = writer_->Add(op.item, op.live, error) != Writer::Added::FAILED;
            break;
          case Op::Kind::DELETE: done = writer_->Remove(op.id, error); break;
          case Op::Kind::PIN: done = writer_->SetPinned(op.id, op.flag, error); break;
          case Op::Kind::LIMITS: writer_->SetLimits(op.limits); break;
          case Op::Kind::RUN: case Op::Kind::CHECKED: break;
        }
        if (!done) record();
        applied = op.ticket;
      } catch (const std::exception& e) {
        error = e.what();
        record();
        if (op.kind == Op::Kind::RUN) op.done->set_value(false);
      }
    }
    commit();
    if (committed && options_.onCommitted) options_.onCommitted(committed);
  }
}

// ---------------------------------------------------------------------------
// Reading.

std::vector<Item> Archive::SearchRecent(std::size_t limit, int64_t beforeId) {
  std::vector<Item> items;
  if (beforeId == std::numeric_limits<int64_t>::max()) {
    Use pinned(readPinned_);
    while (items.size() < limit && pinned.Step() == SQLITE_ROW) {
      Item item;
      if (ReadItem(pinned, item)) items.push_back(std::move(item));
    }
  }
  Use recent(readRecent_);
  recent.Bind(1, beforeId).Bind(2, static_cast<int64_t>(limit - items.size()));
  while (items.size() < limit && recent.Step() == SQLITE_ROW) {
    Item item;
    if (ReadItem(recent, item)) items.push_back(std::move(item));
  }
  return items;
}

std::vector<Item> Archive::SearchIndexed(const std::vector<std::u16string>& words, const std::string& expression,
                                         std::size_t limit, int64_t beforeId) {
  std::vector<Item> items;
  Use matches(readMatches_);
  matches.BindText(1, expression).Bind(2, beforeId);
  while (items.size() < limit && matches.Step() == SQLITE_ROW) {
    Use one(readItem_);
    one.Bind(1, matches.Int(0));
    Item item;
    if (one.Step() == SQLITE_ROW && ReadItem(one, item) && ContainsAllWords(FoldForSearch(item.text), words))
      items.push_back(std::move(item));
  }
  return items;
}

std::vector<Item> Archive::Search(std::u16string_view query, std::size_t limit, int64_t beforeId) {
  try {
    const std::vector<std::u16string> words = QueryWords(query);
    if (words.empty()) {
      std::lock_guard<std::mutex> lock(readLock_);
      return SearchRecent(limit, beforeId);
    }
    const std::string expression = TrigramExpression(words);
    if (!expression.empty()) {
      std::lock_guard<std::mutex> lock(readLock_);
      return SearchIndexed(words, expression, limit, beforeId);
    }
    std::vector<Item> found;
    Scan scan(*this, words, limit, beforeId);
    while (scan.Step(found)) {
    }
    return found;
  } catch (const std::exception&) {
    return {};
  }
}

Archive::Scan Archive::BeginScan(std::u16string_view query, std::size_t limit, int64_t beforeId) {
  return Scan(*this, QueryWords(query), limit, beforeId);
}

bool Archive::Scan::Step(std::vector<Item>& found, std::size_t items) {
  if (over_) return false;
  std::lock_guard<std::mutex> lock(archive_.readLock_);
  Use rows(archive_.readOlder_);
  rows.Bind(1, cursor_).Bind(2, static_cast<int64_t>(items));
  std::size_t read = 0;
  // Only a match becomes an Item: the rest are folded into one buffer.
  std::u16string& folded = archive_.scanBuffer_;
  while (matches_ < limit_ && rows.Step() == SQLITE_ROW) {
    ++read;
    cursor_ = rows.Int(0);
    Item item;
    if (!FoldUtf8(rows.Bytes(2), folded) || !ContainsAllWords(folded, words_) || !ReadItem(rows, item)) continue;
    found.push_back(std::move(item));
    ++matches_;
  }
  if (matches_ >= limit_ || read < items) over_ = true;
  return !over_;
}

bool Archive::Export(std::ostream& out, std::u16string_view query) {
  const std::vector<std::u16string> words = QueryWords(query);
  constexpr int64_t PAGE = 2000;
  int64_t cursor = std::numeric_limits<int64_t>::max(), read = PAGE;
  while (read == PAGE) {
    std::vector<Item> page;
    read = 0;
    {
      std::lock_guard<std::mutex> lock(readLock_);
      Use rows(readOlder_);
      rows.Bind(1, cursor).Bind(2, PAGE);
      while (rows.Step() == SQLITE_ROW) {
        ++read;
        cursor = rows.Int(0);
        Item item;
        if (ReadItem(rows, item) && ContainsAllWords(FoldForSearch(item.text), words)) page.push_back(std::move(item));
      }
    }
    for (const Item& item : page) out << ItemToJsonLine(item) << '\n';
    if (!out) return false;
  }
  out.flush();
  return static_cast<bool>(out);
}

std::string Archive::ReadText(const char* sql) {
  std::lock_guard<std::mutex> lock(readLock_);
  std::string error;
  Statement s = Prepare(reader_.get(), sql, error);
  if (!s) return error;
  Use u(s);
  std::string text;
  while (u.Step() == SQLITE_ROW) {
    if (!text.empty()) text += '\n';
    text += std::string(u.Bytes(0));
  }
  return text;
}

int64_t Archive::Total(const char* column) {
  const std::string value = ReadText((std::string("SELECT ") + column + " FROM totals").c_str());
  return std::strtoll(value.c_str(), nullptr, 10);
}

std::string Archive::IntegrityCheck() { return ReadText("PRAGMA integrity_check"); }
std::string Archive::Cipher() { return ReadText("PRAGMA cipher"); }

std::string LibraryVersions() {
  return std::string("SQLite ") + sqlite3_libversion() + ", " + sqlite3mc_version();
}

int64_t Archive::Count() { return Total("items"); }
int64_t Archive::StoredBytes() { return Total("bytes"); }

}  // namespace archive
