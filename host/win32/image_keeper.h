// Pictures read from the clipboard, made into the archive's images (PNG,
// digest, thumbnail) and added to it on a thread of their own: neither the
// window's thread nor the history feed's waits for an encoding, which takes
// a good part of a second for a large screenshot. What is not kept is said
// in the log: "Image not kept: …".
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "host/archive/archive.h"
#include "host/win32/clipboard_image.h"

namespace host {

// Pictures waiting for their encoding, at most: each may hold a large
// screenshot's pixels. The oldest goes past it.
constexpr std::size_t IMAGES_WAITING = 4;

class ImageKeeper {
 public:
  // The archive as it is now (null while it opens, or when there is none).
  using ArchiveNow = std::function<archive::Archive*()>;
  // A line for the host's log, called on the keeper's thread.
  using LogLine = std::function<void(const std::string&)>;
  // Whether a picture read a moment ago is still to be kept (the history
  // may have been paused meanwhile).
  using StillWanted = std::function<bool()>;

  ImageKeeper() = default;
  ~ImageKeeper() { Stop(); }
  ImageKeeper(const ImageKeeper&) = delete;
  ImageKeeper& operator=(const ImageKeeper&) = delete;

  void Begin(ArchiveNow archive, LogLine log, StillWanted wanted = {});
  // Keeps what waits, then ends the thread.
  void Stop();

  // From any thread; returns at once.
  void Keep(ClipboardPicture picture, std::string program);
  // A picture that was not read (too large, broken): only logged.
  void NotKept(const std::string& why);

  // Waits until every picture handed over so far is in the archive's queue
  // or was refused.
  void Drain() const;
  // The archive's ticket of the newest picture added; 0 before the first.
  uint64_t lastTicket() const { return lastTicket_.load(); }
  uint32_t kept() const { return kept_.load(); }

 private:
  struct Waiting {
    ClipboardPicture picture;
    std::string program;
  };
  void Loop();
  void Make(Waiting& w, PngCodec& codec);

  ArchiveNow archive_;
  LogLine log_;
  StillWanted wanted_;
  std::thread thread_;
  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  std::deque<Waiting> waiting_;
  bool busy_ = false;
  bool stopping_ = false;
  std::atomic<uint64_t> lastTicket_{0};
  std::atomic<uint32_t> kept_{0};
};

}  // namespace host
