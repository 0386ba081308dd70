// The clipboard's changes fed into the history archive. The window thread
// only hands over the sequence number of a change the hot-key library did not
// make for a command (IsOwnClipboardChange) and goes on: a thread of the
// feed's reads the clipboard — its text (CF_UNICODETEXT) or file list
// (CF_HDROP), and the program that put it there — and adds it to the archive.
// The read itself runs on a worker the feed waits for at most
// CLIPBOARD_COPY_TIMEOUT_MS (plat::RunOnWorker, as the library's copy for
// the restore): an owner that renders its data on request and never answers
// costs one abandoned worker, never the feed, let alone the window.
//
// While a command of the hot-key library waits for the cut or copy it asked
// the application for (CommandAwaitsClipboard), the feed keeps off the
// clipboard: the application's cut would find it open and fail, its text
// lost. The read waits until the command has its change, and then finds the
// clipboard changed (the command's own traffic is not kept), or until the
// command comes to nothing, and then reads as it would have.
//
// Never kept: content its owner marks private (plat::ClipboardContentIsPrivate),
// a copy made by a program on the exclusion list (ArchiveExclude=), anything
// while the history is paused, a text over ARCHIVE_ITEM_LIMIT_BYTES.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/archive/archive.h"
#include "host/win32/history_keeper.h"
#include "host/win32/image_keeper.h"

namespace host {

// The most text one copy may hold to be kept: a larger one (a log file
// copied whole) would cost the index more than it is worth finding again.
constexpr std::size_t ARCHIVE_ITEM_LIMIT_BYTES = std::size_t(16) << 20;
// Copies read while the archive is still opening wait for it, up to this
// many; the oldest go beyond.
constexpr std::size_t FEED_WAITING_ITEMS = 256;
// The window thread's time per clipboard change is kept for the latest this
// many changes (HISTORY_QUERY_COPY_COST_P99).
constexpr std::size_t COPY_COST_SAMPLES = 4096;
// How often a read that waits for a command's cut looks again.
constexpr unsigned COMMAND_POLL_MS = 5;
// How long a change waits before it is read.
constexpr unsigned FEED_SETTLE_MS = 40;

// The executable's file name of process `processId` ("notepad.exe"), UTF-8;
// empty when it cannot be told (the process has gone, or is not ours to ask).
std::string ProgramName(uint32_t processId);

class HistoryFeed {
 public:
  explicit HistoryFeed(HistoryKeeper& keeper) : keeper_(keeper) {}
  ~HistoryFeed() { Stop(); }
  HistoryFeed(const HistoryFeed&) = delete;
  HistoryFeed& operator=(const HistoryFeed&) = delete;

  // Starts the feed's thread; `excluded` are the programs whose copies are
  // never kept, in lower case (host::ProgramList).
  void Begin(std::vector<std::string> excluded);
  // The library's CommandAwaitsClipboard, once it is loaded; null: none.
  void WatchCommands(bool (*commandAwaits)()) { commandAwaits_.store(commandAwaits); }
  // Ends the thread; what it has read waits for nothing more.
  void Stop();

  // The window thread heard of the change that left `sequence`, and the
  // library says it is not its own. Returns at once.
  void Changed(uint32_t sequence);
  // The archive's opening has ended (HistoryKeeper::Opened): what was read
  // meanwhile goes in, or nowhere when there is no archive.
  void Settled();
  // Nothing is kept while paused.
  void SetPaused(bool paused) { paused_.store(paused); }
  bool paused() const { return paused_.load(); }
  // Drops what waits for the archive: the history is being cleared.
  void Forget();
  // A picture's decoded pixels take at most this many bytes
  // (ArchiveMaxImageMB); set before Begin.
  void SetImageLimit(uint64_t bytes) { imageLimit_ = bytes; }
  // Where the pictures read go: encoded and archived on its own thread.
  // Begun by the host (with its log), ended with the feed.
  ImageKeeper& images() { return images_; }
  const ImageKeeper& images() const { return images_; }

  // The archive's ticket of the newest copy handed to it; 0 before the first.
  uint64_t lastTicket() const { return lastTicket_.load(); }
  // Copies kept, and changes the feed has looked at (kept or not), since Begin.
  uint32_t kept() const { return kept_.load(); }
  uint32_t looked() const { return looked_.load(); }

  // The window thread's time on one clipboard change, in microseconds, and
  // the `percent` percentile of the latest COPY_COST_SAMPLES.
  void NoteCost(uint32_t microseconds);
  uint32_t CostPercentile(unsigned percent) const;

 private:
  struct Copy {
    archive::ItemKind kind;
    std::u16string text;
    std::string program;
  };
  void StopReading();
  void Loop();
  void Read(uint32_t sequence);
  // Waits while a command awaits its cut or copy; false when the feed stops
  // meanwhile.
  bool WaitForCommand();
  void Keep(Copy copy);

  HistoryKeeper& keeper_;
  std::vector<std::string> excluded_;
  std::atomic<bool (*)()> commandAwaits_{nullptr};
  uint64_t imageLimit_ = archive::ImageLimitBytes(archive::ARCHIVE_MAX_IMAGE_MB_DEFAULT);
  ImageKeeper images_;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool changed_ = false;
  uint32_t sequence_ = 0;
  bool settled_ = false;
  std::vector<Copy> waiting_;  // under lock_: read while the archive opens
  std::atomic<bool> paused_{false};
  std::atomic<uint64_t> lastTicket_{0};
  std::atomic<uint32_t> kept_{0};
  std::atomic<uint32_t> looked_{0};

  mutable std::mutex costLock_;
  std::vector<uint32_t> costs_;
  std::size_t nextCost_ = 0;
};

}  // namespace host
