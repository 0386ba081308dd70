// The keeper's thread: COM and the imaging component of its own, one
// picture at a time; see image_keeper.h.
#include "host/win32/image_keeper.h"

#include "host/win32/owned.h"

namespace host {

void ImageKeeper::Begin(ArchiveNow archive, LogLine log, StillWanted wanted) {
  Stop();
  archive_ = std::move(archive);
  log_ = std::move(log);
  wanted_ = std::move(wanted);
  {
    // What a keeper stopped before had no thread to take it: gone with it.
    const std::lock_guard<std::mutex> hold(lock_);
    waiting_.clear();
    stopping_ = false;
  }
  thread_ = std::thread([this] { Loop(); });
}

void ImageKeeper::Stop() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ImageKeeper::Keep(ClipboardPicture picture, std::string program) {
  bool dropped = false;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    if (waiting_.size() >= IMAGES_WAITING) {
      waiting_.pop_front();
      dropped = true;
    }
    waiting_.push_back(Waiting{std::move(picture), std::move(program)});
  }
  changed_.notify_all();
  if (dropped) NotKept("more pictures were copied at once than can wait for their encoding");
}

void ImageKeeper::NotKept(const std::string& why) {
  if (log_) log_("Image not kept: " + why);
}

void ImageKeeper::Drain() const {
  std::unique_lock<std::mutex> hold(lock_);
  changed_.wait(hold, [this] { return (waiting_.empty() && !busy_) || !thread_.joinable(); });
}

void ImageKeeper::Loop() {
  const ComApartment com;
  PngCodec codec;
  if (!codec.ok()) NotKept("the Windows Imaging Component is missing; no picture is kept");
  for (;;) {
    Waiting w;
    {
      std::unique_lock<std::mutex> hold(lock_);
      busy_ = false;
      changed_.notify_all();
      changed_.wait(hold, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;
      w = std::move(waiting_.front());
      waiting_.pop_front();
      busy_ = true;
    }
    try {
      Make(w, codec);
    } catch (const std::exception& e) {
      NotKept(e.what());
    }
  }
}

void ImageKeeper::Make(Waiting& w, PngCodec& codec) {
  if (!codec.ok()) return;
  archive::Pixels decoded;
  const archive::Pixels* pixels = &w.picture.pixels;
  std::string why;
  if (w.picture.source == ImageSource::PNG) {
    // Its size was read from its header when it was copied: within the limit.
    const archive::ImageVerdict verdict = codec.Decode(w.picture.png, ~uint64_t(0), decoded, why);
    if (verdict != archive::ImageVerdict::OK) return NotKept(why);
    pixels = &decoded;
  }
  archive::Image image;
  if (!ImageFromPixels(codec, *pixels, std::move(w.picture.png), image, why)) return NotKept(why);
  if (wanted_ && !wanted_()) return;
  archive::Archive* archive = archive_ ? archive_() : nullptr;
  if (!archive) return NotKept("the history is not open");
  lastTicket_ = archive->AddImage(std::move(image), std::move(w.program));
  ++kept_;
}

}  // namespace host
