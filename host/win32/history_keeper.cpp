// The archive opened off the window's thread and handed over to it; see
// history_keeper.h.
#include "host/win32/history_keeper.h"

#include "host/win32/host_ids.h"

namespace host {

void HistoryKeeper::Begin(HWND window, const std::string& path, const archive::Limits& limits) {
  Stop();
  path_ = path;
  result_ = archive::OpenResult();
  {
    const std::lock_guard<std::mutex> hold(replacedLock_);
    replaced_.clear();
  }
  if (path.empty()) return;
  archive::ArchiveOptions options;
  options.path = path;
  options.sealer = &sealer_;
  options.limits = limits;
  options.onCommitted = [this](uint64_t ticket) { committed_.store(ticket, std::memory_order_release); };
  // On the archive's thread, which Stop ends before this goes.
  options.onReplaced = [this, window](const archive::OpenResult& replaced) {
    {
      const std::lock_guard<std::mutex> hold(replacedLock_);
      replaced_ = replaced.message.empty() ? std::string("The history was started anew.") : replaced.message;
    }
    PostMessageW(window, UWM_HISTORY_READY, 0, 0);
  };
  opening_ = true;
  // The thread posts when it is done and touches nothing of the window:
  // the window may be gone by then, and Stop waits for the thread.
  opener_ = std::thread([this, window, options = std::move(options)]() mutable {
    archive::OpenResult result;
    std::unique_ptr<archive::Archive> opened = archive::Archive::Open(std::move(options), result);
    {
      const std::lock_guard<std::mutex> hold(openedLock_);
      opened_ = std::move(opened);
      result_ = result;
    }
    PostMessageW(window, UWM_HISTORY_READY, 0, 0);
  });
}

void HistoryKeeper::Opened() {
  if (!opening_) {
    std::string replaced;
    {
      const std::lock_guard<std::mutex> hold(replacedLock_);
      replaced.swap(replaced_);
    }
    if (!replaced.empty()) Tell(replaced);
    return;
  }
  if (opener_.joinable()) opener_.join();
  opening_ = false;
  {
    const std::lock_guard<std::mutex> hold(openedLock_);
    owned_ = std::move(opened_);
  }
  archive_.store(owned_.get(), std::memory_order_release);
  using State = archive::OpenResult::State;
  switch (result_.state) {
    case State::OPENED:
    case State::CREATED:
      view_.Log("History: " + path_ + (result_.state == State::CREATED ? " (new)" : "") + ", " +
                std::to_string(owned_->Count()) + " items");
      break;
    case State::REPLACED:
    case State::FAILED:
      Tell(result_.message.empty() ? std::string("The history could not be started.") : result_.message);
      break;
  }
  if (owned_ && ready_) ready_(owned_.get());
}

// To the log, and to the status line after what it says already.
void HistoryKeeper::Tell(const std::string& message) {
  view_.Log(message);
  const std::string sentence = message.back() == '.' ? message : message + ".";
  view_.SetStatus(view_.status().empty() ? sentence : view_.status() + " " + sentence);
}

void HistoryKeeper::Stop() {
  if (opener_.joinable()) opener_.join();
  opening_ = false;
  archive_.store(nullptr, std::memory_order_release);
  {
    const std::lock_guard<std::mutex> hold(openedLock_);
    opened_.reset();
  }
  owned_.reset();  // commits what is queued
}

}  // namespace host
