// The clipboard read off the window's thread and added to the archive; see
// history_feed.h.
#include "host/win32/history_feed.h"

#include <algorithm>

#include "host/host_logic.h"
#include "host/win32/host_app_text.h"
#include "host/win32/owned.h"
#include "platform/clipboard.h"
#include "platform/clipboard_session.h"
#include "platform/desktop.h"
#include "platform/worker.h"

namespace host {
namespace {

// One read, as the worker takes it: everything it uses travels with it, so
// that a worker the feed stopped waiting for frees it alone (DiscardRead).
struct ReadJob {
  enum Outcome { NOT_OPENED, COMMAND_AWAITS, CHANGED, PRIVATE, NOTHING, TOO_LARGE, TEXT, FILES, PICTURE, PICTURE_NOT_KEPT };
  uint32_t sequence = 0;
  bool (*commandAwaits)() = nullptr;
  Outcome outcome = NOT_OPENED;
  uint32_t ownerProcess = 0;
  std::u16string text;
  uint64_t imageLimit = 0;
  ClipboardPicture picture;
  std::string why;  // PICTURE_NOT_KEPT: for the log
};

// The text up to its first NUL, never past the block's end.
ReadJob::Outcome ReadText(std::u16string& text) {
  const plat::LockedBlock<const char16_t> block(plat::ClipboardData(CF_UNICODETEXT));
  if (!block.get()) return ReadJob::NOTHING;
  const char16_t* start = block.get();
  const std::size_t units = std::find(start, start + block.size(), u'\0') - start;
  if (units == 0) return ReadJob::NOTHING;
  if (units > ARCHIVE_ITEM_LIMIT_BYTES / sizeof(char16_t)) return ReadJob::TOO_LARGE;
  text.assign(start, units);
  return ReadJob::TEXT;
}

// The list's paths, one per line (archive::JoinPaths).
ReadJob::Outcome ReadFiles(std::u16string& text) {
  const plat::GlobalHandle drop = plat::ClipboardData(CF_HDROP);
  if (!drop) return ReadJob::NOTHING;
  const uint32_t count = plat::QueryDropFile(drop, plat::DROP_FILE_COUNT, nullptr, 0);
  std::vector<std::u16string> paths;
  std::size_t units = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = plat::QueryDropFile(drop, i, nullptr, 0);
    if (length == 0) continue;
    units += length + 1;
    if (units > ARCHIVE_ITEM_LIMIT_BYTES / sizeof(char16_t)) return ReadJob::TOO_LARGE;
    std::u16string path(length + 1, u'\0');
    path.resize(plat::QueryDropFile(drop, i, &path[0], length + 1));
    if (!path.empty()) paths.push_back(std::move(path));
  }
  if (paths.empty()) return ReadJob::NOTHING;
  text = archive::JoinPaths(paths);
  return ReadJob::FILES;
}

// The worker's part: open, read, close, all on its own thread, which alone
// may ask the owner for data while it has the clipboard open. Nothing is read
// of a clipboard that has changed since the change the window heard of: the
// newer one is heard of too.
bool CommandAwaits(ReadJob& job) {
  if (!job.commandAwaits || !job.commandAwaits()) return false;
  job.outcome = ReadJob::COMMAND_AWAITS;
  return true;
}

void ReadOpenClipboard(ReadJob& job) {
  // A command armed as the clipboard was opened: closed again at once,
  // before the application gets to its cut.
  if (CommandAwaits(job)) return;
  if (plat::ClipboardSequenceNumber() != job.sequence) {
    job.outcome = ReadJob::CHANGED;
    return;
  }
  job.ownerProcess = plat::WindowProcessId(plat::ClipboardOwnerWindow());
  if (plat::ClipboardContentIsPrivate()) {
    job.outcome = ReadJob::PRIVATE;
    return;
  }
  // A file copy offers its names as text too, in some programs: the list is
  // what was copied.
  if (plat::ClipboardFormatAvailable(CF_HDROP))
    job.outcome = ReadFiles(job.text);
  else if (plat::ClipboardFormatAvailable(CF_UNICODETEXT))
    job.outcome = ReadText(job.text);
  else
    // A picture only when nothing of text was copied with it: a program
    // that copies text often puts a picture of it beside (a table's cells).
    switch (ReadClipboardPicture(job.imageLimit, job.picture, job.why)) {
      case PictureRead::NONE: job.outcome = ReadJob::NOTHING; break;
      case PictureRead::READ: job.outcome = ReadJob::PICTURE; break;
      case PictureRead::TOO_LARGE:
      case PictureRead::BROKEN: job.outcome = ReadJob::PICTURE_NOT_KEPT; break;
    }
}

// Opened with a window of the worker's own, never with none: Wine lets a
// second thread of the process open the clipboard with no window while a
// first has it open so, and the first to close it closes it for both — the
// library's copy for the restore, which opens with none, would then read an
// empty clipboard and give back nothing.
//
// A command armed while the worker started (it takes milliseconds) is seen
// before the open: even a moment's open would meet the application's cut.
void ReadWork(void* context) {
  ReadJob& job = *static_cast<ReadJob*>(context);
  if (CommandAwaits(job)) return;
  const UniqueWindow window(
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr));
  if (!window) return;
  const plat::ClipboardSession session(window.get(), plat::ClipboardSession::OwnerCheck::SKIP);
  if (session.open()) ReadOpenClipboard(job);
}

void DiscardRead(void* context) { delete static_cast<ReadJob*>(context); }

}  // namespace

std::string ProgramName(uint32_t processId) {
  if (processId == 0) return std::string();
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return std::string();
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process.get(), 0, &path[0], &size)) return std::string();
  path.resize(size);
  const std::size_t slash = path.find_last_of(L"\\/");
  return Utf8(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

void HistoryFeed::Begin(std::vector<std::string> excluded) {
  StopReading();  // its image keeper is begun by the host, before
  excluded_ = std::move(excluded);
  stopping_ = changed_ = settled_ = false;
  waiting_.clear();
  kept_ = 0;
  looked_ = 0;
  lastTicket_ = 0;
  thread_ = std::thread([this] { Loop(); });
}

void HistoryFeed::Stop() {
  StopReading();
  // Its pictures still waiting are encoded and kept before the archive closes.
  images_.Stop();
}

void HistoryFeed::StopReading() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void HistoryFeed::Changed(uint32_t sequence) {
  if (paused_.load()) return;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    // Only the newest change can still be read: an older one's content is gone.
    sequence_ = sequence;
    changed_ = true;
  }
  wake_.notify_one();
}

void HistoryFeed::Settled() {
  std::vector<Copy> waiting;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    settled_ = true;
    waiting.swap(waiting_);
  }
  archive::Archive* archive = keeper_.archive();
  if (!archive) return;
  for (Copy& copy : waiting) {
    lastTicket_ = archive->Add(copy.kind, std::move(copy.text), std::move(copy.program));
    ++kept_;
  }
}

void HistoryFeed::Forget() {
  const std::lock_guard<std::mutex> hold(lock_);
  waiting_.clear();
}

void HistoryFeed::Loop() {
  for (;;) {
    uint32_t sequence;
    {
      std::unique_lock<std::mutex> hold(lock_);
      wake_.wait(hold, [this] { return stopping_ || changed_; });
      if (stopping_) return;
      // Read once the clipboard has been still for a moment: a hot key
      // pressed right after a copy arms its command within it, and the read
      // then keeps off the clipboard while the application makes the cut.
      if (wake_.wait_for(hold, std::chrono::milliseconds(FEED_SETTLE_MS), [this] { return stopping_; })) return;
      sequence = sequence_;
      changed_ = false;
    }
    if (!paused_.load()) Read(sequence);
    ++looked_;
  }
}

bool HistoryFeed::WaitForCommand() {
  bool (*const commandAwaits)() = commandAwaits_.load();
  if (!commandAwaits) return true;
  std::unique_lock<std::mutex> hold(lock_);
  while (commandAwaits()) {
    if (wake_.wait_for(hold, std::chrono::milliseconds(COMMAND_POLL_MS), [this] { return stopping_; })) return false;
  }
  return true;
}

void HistoryFeed::Read(uint32_t sequence) {
  std::unique_ptr<ReadJob> done;
  do {
    if (!WaitForCommand()) return;
    // An owner that does not answer would keep the worker, and the
    // clipboard it holds open, until it does: not even tried.
    if (!plat::ClipboardOwnerAnswers()) return;
    auto* job = new ReadJob;
    job->sequence = sequence;
    job->imageLimit = imageLimit_;
    job->commandAwaits = commandAwaits_.load();
    switch (plat::RunOnWorker(ReadWork, DiscardRead, job, plat::CLIPBOARD_COPY_TIMEOUT_MS)) {
      case plat::WorkerResult::ABANDONED:
        return;  // the job is the worker's now
      case plat::WorkerResult::NOT_STARTED:
        delete job;
        return;
      case plat::WorkerResult::FINISHED:
        break;
    }
    done.reset(job);
  } while (done->outcome == ReadJob::COMMAND_AWAITS);
  const bool picture = done->outcome == ReadJob::PICTURE || done->outcome == ReadJob::PICTURE_NOT_KEPT;
  if (done->outcome != ReadJob::TEXT && done->outcome != ReadJob::FILES && !picture) return;
  std::string program = ProgramName(done->ownerProcess);
  if (ProgramListed(excluded_, program)) return;
  if (picture) {
    if (paused_.load()) return;
    if (done->outcome == ReadJob::PICTURE)
      images_.Keep(std::move(done->picture), std::move(program));
    else
      images_.NotKept(done->why);
    return;
  }
  Keep(Copy{done->outcome == ReadJob::FILES ? archive::ItemKind::FILES : archive::ItemKind::TEXT,
            std::move(done->text), std::move(program)});
}

void HistoryFeed::Keep(Copy copy) {
  archive::Archive* archive = keeper_.archive();
  if (!archive) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!settled_) {
      if (waiting_.size() == FEED_WAITING_ITEMS) waiting_.erase(waiting_.begin());
      waiting_.push_back(std::move(copy));
      return;
    }
    archive = keeper_.archive();
    if (!archive) return;  // there is no history
  }
  // Paused while it was read: not kept after all.
  if (paused_.load()) return;
  lastTicket_ = archive->Add(copy.kind, std::move(copy.text), std::move(copy.program));
  ++kept_;
}

void HistoryFeed::NoteCost(uint32_t microseconds) {
  const std::lock_guard<std::mutex> hold(costLock_);
  if (costs_.size() < COPY_COST_SAMPLES) {
    costs_.push_back(microseconds);
  } else {
    costs_[nextCost_] = microseconds;
    nextCost_ = (nextCost_ + 1) % COPY_COST_SAMPLES;
  }
}

uint32_t HistoryFeed::CostPercentile(unsigned percent) const {
  std::vector<uint32_t> costs;
  {
    const std::lock_guard<std::mutex> hold(costLock_);
    costs = costs_;
  }
  if (costs.empty()) return 0;
  const std::size_t rank = std::min(costs.size() - 1, costs.size() * std::min(percent, 100u) / 100);
  std::nth_element(costs.begin(), costs.begin() + static_cast<std::ptrdiff_t>(rank), costs.end());
  return costs[rank];
}

}  // namespace host
