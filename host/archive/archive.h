// The history archive: every text and file list the user copied, kept in
// one SQLite database (CorvellaHistory.db) encrypted as a whole with
// SQLite3 Multiple Ciphers' ChaCha20-Poly1305 (pages, WAL; temporary tables
// only in memory) under a random 256-bit key. The key is kept sealed for the
// user (KeySealer) in a file beside the database, CorvellaHistory.key: it
// cannot stand inside the database, whose every page, header included, needs
// it to be read, and a separate file lets a database whose key no longer
// opens be told from a damaged one.
//
// Changes are queued from the caller's thread, which never waits on the
// disk; one writer thread commits them at once (WAL, synchronous=FULL), a
// batch of whatever came in meanwhile per transaction, so a copy is on the
// disk well within a second and a process killed at any moment leaves a
// database that opens whole with every acknowledged copy. Searches read on a
// connection of their own, which the WAL lets run beside the writer.
//
// A database that cannot be opened, decrypted or checked is moved aside
// (CorvellaHistory.db.bad, .bad.1, … never over an earlier one) and a new one
// is started; OpenResult says so for the status line and the log. Opening
// reads only what the first screen needs besides the schema (milliseconds
// at any size); the check of every page (PRAGMA quick_check, seconds at a
// million items) runs afterwards on a thread of its own while the archive
// is in use. Until it has passed, the archive also keeps in memory the items
// added since opening: when the check fails, the database is moved aside
// all the same and those items go into the new one, so that no copy made
// meanwhile is lost, and onReplaced says what happened.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/archive/key_sealer.h"
#include "host/archive/sqlite_handle.h"

namespace archive {

enum class ItemKind : int { TEXT = 0, FILES = 1 };

struct Item {
  // Larger is newer: the order of the list, which is the order of the
  // times (an import puts its items in their places).
  int64_t id = 0;
  ItemKind kind = ItemKind::TEXT;
  // The text exactly as copied; for FILES the paths, one per line (a
  // Windows path never holds a line break).
  std::u16string text;
  int64_t copiedMs = 0;  // when it was copied: milliseconds since 1970-01-01 UTC
  std::string program;   // the executable's name that put it on the clipboard, UTF-8
  bool pinned = false;
};

std::u16string JoinPaths(const std::vector<std::u16string>& paths);
std::vector<std::u16string> SplitPaths(std::u16string_view text);

// The settings' defaults (ArchiveMaxItems, ArchiveMaxMB, ArchiveMaxDays).
constexpr int64_t ARCHIVE_MAX_ITEMS_DEFAULT = 1000000;
constexpr int64_t ARCHIVE_MAX_MB_DEFAULT = 2048;
constexpr int64_t ARCHIVE_MAX_DAYS_DEFAULT = 0;

// Past a limit the oldest unpinned items go; a pinned item never goes. Zero
// or less is no limit. The megabytes count what the items hold (their text
// and program names); the file takes at most about twice that.
struct Limits {
  int64_t maxItems = ARCHIVE_MAX_ITEMS_DEFAULT;
  int64_t maxMB = ARCHIVE_MAX_MB_DEFAULT;
  int64_t maxDays = ARCHIVE_MAX_DAYS_DEFAULT;
};

struct OpenResult {
  enum class State {
    OPENED,    // the database as it was
    CREATED,   // none was there: a new one
    REPLACED,  // unreadable, moved aside (asidePath); a new one
    FAILED,    // no archive: not even a new database could be made
  };
  State state = State::FAILED;
  std::string message;    // what happened, for the status line and the log (empty when OPENED or CREATED)
  std::string asidePath;  // REPLACED: where the unreadable database went
};

struct ArchiveOptions {
  std::string path;              // the database's path, UTF-8; the key file is beside it
  KeySealer* sealer = nullptr;   // outlives the archive
  Limits limits;
  std::function<int64_t()> now;  // milliseconds since 1970 UTC; the system clock when empty
  // Checks a database found there: its first screen on opening, then every
  // page (PRAGMA quick_check) on a thread of its own.
  bool checkOnOpen = true;
  // Called on the archive's writer thread when that later check found the
  // database damaged: it was moved aside (asidePath) and the items added
  // since opening went into a new one; `message` says so for the status line
  // and the log.
  std::function<void(const OpenResult&)> onReplaced;
  // Called on the writer thread after each commit with the ticket (Add's
  // return) up to which everything is on the disk.
  std::function<void(uint64_t)> onCommitted;
};

struct ImportResult {
  bool ok = false;
  int64_t added = 0;    // new items
  int64_t merged = 0;   // lines whose item was there already
  int64_t badLine = 0;  // the first malformed line (1-based), nothing imported; 0 when none
  std::string message;
};

// The versions built in: "SQLite 3.53.2, SQLite3 Multiple Ciphers 2.3.5".
std::string LibraryVersions();

class Archive {
 public:
  // Opens the archive at options.path, or starts a new one; null only when
  // `result` says FAILED. Never throws.
  static std::unique_ptr<Archive> Open(ArchiveOptions options, OpenResult& result);
  // Commits what is queued, then closes.
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  // ---- changes: queued, the caller never waits on the disk ----
  // A copy, taken now. The same kind and text again is one item, moved to
  // the top with this copy's time and program (and its pin kept). Returns
  // its ticket for onCommitted / WaitCommitted.
  uint64_t Add(ItemKind kind, std::u16string text, std::string program);
  uint64_t Delete(int64_t id);
  uint64_t SetPinned(int64_t id, bool pinned);
  uint64_t SetLimits(const Limits& limits);

  // Waits until everything queued so far is on the disk; false when the
  // writer could not commit it (lastError says why).
  bool Flush();
  // Empties the archive, pinned items too, and leaves none of their bytes in
  // its files: rows overwritten (secure delete), the index's pages too, the
  // file rebuilt (VACUUM) and the WAL truncated. Waits.
  bool Clear();
  // JSON Lines (one item per line) merged in one transaction: an item that is
  // there already is not added again; a malformed line imports nothing. Waits.
  ImportResult Import(std::istream& in);
  std::string lastError() const;

  // ---- reading: from one thread at a time (a window's query thread) ----
  // The newest items (up to `limit`) that hold every word of `query`, older
  // than `beforeId` (for the next page). An empty query lists the pinned
  // items first (on the first page), then the rest. Words of one or two
  // characters alone are found by reading every item: see Scan.
  std::vector<Item> Search(std::u16string_view query, std::size_t limit = 50,
                           int64_t beforeId = std::numeric_limits<int64_t>::max());

  // A search that reads the items, newest first, a bounded step at a time
  // (the archive outlives it),
  // for queries whose words are all too short for the index: each Step
  // returns at once with what it found, so a window shows the newest matches
  // so far and stays free for the next keystroke (which drops the scan).
  class Scan {
   public:
    // Reads up to `items` more items; appends the matches to `found`.
    // False once the scan is over (the end reached or `limit` matches found).
    bool Step(std::vector<Item>& found, std::size_t items = 2000);
    std::size_t matches() const { return matches_; }

   private:
    friend class Archive;
    Scan(Archive& a, std::vector<std::u16string> words, std::size_t limit, int64_t beforeId)
        : archive_(a), words_(std::move(words)), limit_(limit), cursor_(beforeId) {}
    Archive& archive_;
    std::vector<std::u16string> words_;
    std::size_t limit_;
    int64_t cursor_;
    std::size_t matches_ = 0;
    bool over_ = false;
  };
  Scan BeginScan(std::u16string_view query, std::size_t limit = 50,
                 int64_t beforeId = std::numeric_limits<int64_t>::max());

  // The items that hold every word of `query` (all of them when empty) as
  // JSON Lines, newest first. False when the stream fails.
  bool Export(std::ostream& out, std::u16string_view query = {});
  int64_t Count();
  // What the items hold, in bytes: the measure of ArchiveMaxMB.
  int64_t StoredBytes();

  // Waits for the check that runs after opening and gives its verdict:
  // OPENED when the database passed (or was not checked: new, replaced at
  // opening, checkOnOpen off), REPLACED as onReplaced had it.
  OpenResult WaitChecked();

  // PRAGMA integrity_check's verdict: "ok" when the database is whole.
  std::string IntegrityCheck();
  // The cipher of the pages, as SQLite3 Multiple Ciphers names it ("chacha20").
  std::string Cipher();

  // The files the archive writes beside each other, for a caller that
  // checks them (the database, its WAL and shared memory, the key).
  std::vector<std::string> Files() const;

 private:
  struct Op;
  class Writer;
  Archive() = default;
  enum class Before { NOTHING, VERDICT, CANCEL_CHECK };
  uint64_t Enqueue(Op op);
  bool RunOnWriter(std::function<bool(Writer&)> work, Before before = Before::NOTHING);
  void WriterLoop();
  bool OpenReader(std::string& error);
  void CloseReader();
  // The check after opening: its thread, and on the writer's thread what
  // follows from its verdict.
  void StartCheck();
  void StopCheck(bool cancel);
  void TakeVerdict();
  void Replace(const std::string& reason);
  void Checked(const OpenResult& result);
  std::vector<Item> SearchIndexed(const std::vector<std::u16string>& words, const std::string& expression,
                                  std::size_t limit, int64_t beforeId);
  std::vector<Item> SearchRecent(std::size_t limit, int64_t beforeId);
  int64_t Total(const char* column);
  std::string ReadText(const char* sql);

  ArchiveOptions options_;
  std::string keyPath_;
  std::string key_;

  // The check: its thread and connection (interrupted through `checking_`),
  // its verdict, and the result WaitChecked gives.
  enum class Verdict { NONE, PASSED, FAILED, CANCELLED };
  std::thread checkThread_;
  std::mutex checkJoinLock_;  // the writer's thread and the closing one both wait for it
  std::mutex checkLock_;
  std::condition_variable checkChanged_;
  sqlite3* checking_ = nullptr;
  Verdict verdict_ = Verdict::NONE;
  std::string verdictWhy_;
  bool checkPending_ = false;  // the writer's: a verdict still to act on
  bool checkDone_ = false;
  OpenResult checkResult_;

  mutable std::mutex queueLock_;
  std::condition_variable queueChanged_;
  std::vector<Op> queue_;
  uint64_t lastTicket_ = 0;
  bool stopping_ = false;
  std::string lastError_;
  std::unique_ptr<Writer> writer_;
  std::thread writerThread_;

  std::mutex readLock_;
  Connection reader_;
  Statement readItem_, readOlder_, readRecent_, readPinned_, readMatches_;
  std::u16string scanBuffer_;  // the scan's folded text, under readLock_
};

}  // namespace archive
