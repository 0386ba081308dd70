// The history archive as the host keeps it: CorvellaHistory.db beside the
// settings file, opened on a thread of its own (opening checks every page,
// which takes seconds at a million items, and the window must not wait for
// it), handed to the user-interface thread once open, told to the user when
// it had to be started anew or could not be had at all, and closed with the
// window. The window thread learns that it is ready from UWM_HISTORY_READY,
// and from a later one that the check the archive makes after opening found
// the database damaged and moved it aside (the copies made meanwhile kept).
#pragma once
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/archive/archive.h"
#include "host/win32/history_key_sealer.h"
#include "host/win32/host_view.h"

namespace host {

class HistoryKeeper {
 public:
  explicit HistoryKeeper(HostView& view) : view_(view) {}
  ~HistoryKeeper() { Stop(); }
  HistoryKeeper(const HistoryKeeper&) = delete;
  HistoryKeeper& operator=(const HistoryKeeper&) = delete;

  // Starts opening the archive at `path` (UTF-8; empty: no archive) with
  // `limits`, off this thread; UWM_HISTORY_READY comes to `window` when the
  // opening has ended, however it ended.
  void Begin(HWND window, const std::string& path, const archive::Limits& limits);
  // UWM_HISTORY_READY: the opened archive becomes archive(), and what
  // happened goes to the log, and to the status line when it needs the
  // user's eye. Calls the ready callback (onReady) once the archive is there.
  // A later one tells what the check after opening replaced.
  void Opened();
  // Commits what is queued and closes the archive; waits for an opening
  // still under way.
  void Stop();

  // The archive, null while it opens, when it could not be had, and after
  // Stop. Safe from any thread; the archive lives until Stop.
  archive::Archive* archive() const { return archive_.load(std::memory_order_acquire); }
  // How the opening ended, once it has.
  bool opening() const { return opening_; }
  const archive::OpenResult& openResult() const { return result_; }
  const std::string& path() const { return path_; }

  // Called on the window thread when the archive becomes ready.
  void onReady(std::function<void(archive::Archive*)> ready) { ready_ = std::move(ready); }
  // The latest ticket the archive has on the disk (its onCommitted), for
  // whoever must know that a copy is safe: the tests ask through
  // UWM_HISTORY_QUERY.
  uint64_t committedTicket() const { return committed_.load(std::memory_order_acquire); }

 private:
  HostView& view_;
  HistoryKeySealer sealer_;
  std::string path_;
  std::thread opener_;
  bool opening_ = false;
  // Set by the opening thread, taken by Opened on the window thread.
  std::mutex openedLock_;
  std::unique_ptr<archive::Archive> opened_;
  archive::OpenResult result_;
  std::unique_ptr<archive::Archive> owned_;
  std::atomic<archive::Archive*> archive_{nullptr};
  std::atomic<uint64_t> committed_{0};
  std::function<void(archive::Archive*)> ready_;
  // Set on the archive's writer thread when its check moved the database
  // aside, taken by the next UWM_HISTORY_READY after the opening's.
  std::mutex replacedLock_;
  std::string replaced_;

  void Tell(const std::string& message);
};

}  // namespace host
