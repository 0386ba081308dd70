// Pictures in the history, as the host ships (cross-built, under Wine): a
// 3840 x 2160 32-bit screenshot read from its bitmap block, made into the
// archive's image (PNG, digest, thumbnail) and added until it is on the
// disk; what the hand-over to the keeper costs its caller; and how much the
// database grows per picture against the PNG's size.
//
//   bench_images [pictures]   (default 10)
//
// A small program of its own, printing percentiles, as bench_archive does.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/archive/archive.h"
#include "host/archive/dib.h"
#include "host/win32/history_key_sealer.h"
#include "host/win32/image_codec.h"
#include "host/win32/image_keeper.h"
#include "platform/clipboard_session.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size())));
  return v[i];
}

void Rect(archive::Pixels& p, int x0, int y0, int w, int h, uint32_t rgb) {
  for (int y = std::max(0, y0); y < std::min<int>(p.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min<int>(p.width, x0 + w); ++x) {
      uint8_t* px = &p.bgra[(std::size_t(y) * p.width + x) * 4];
      px[0] = rgb & 0xFF, px[1] = (rgb >> 8) & 0xFF, px[2] = (rgb >> 16) & 0xFF;
    }
}

// A desktop as a screenshot shows it: a gradient wallpaper, windows with
// title bars and lines of small dark glyphs on light ground, and a photo
// (smooth colour with noise). `seed` moves and varies everything, so that
// each picture is another.
archive::Pixels Screenshot(uint32_t seed) {
  std::mt19937 rng(seed);
  archive::Pixels p;
  p.width = 3840, p.height = 2160, p.hasAlpha = false;
  p.bgra.resize(std::size_t(p.width) * p.height * 4);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      uint8_t* px = &p.bgra[(std::size_t(y) * p.width + x) * 4];
      px[0] = static_cast<uint8_t>(120 + y * 100 / p.height), px[1] = static_cast<uint8_t>(60 + x * 60 / p.width);
      px[2] = static_cast<uint8_t>(30 + (x + y) * 40 / (p.width + p.height)), px[3] = 0;
    }
  uint64_t glyphs[96];
  for (uint64_t& g : glyphs) g = (uint64_t(rng()) << 32) | rng();
  for (int win = 0; win < 5; ++win) {
    const int x0 = static_cast<int>(rng() % 2400), y0 = static_cast<int>(rng() % 1200);
    const int w = 900 + static_cast<int>(rng() % 600), h = 600 + static_cast<int>(rng() % 500);
    Rect(p, x0, y0, w, 32, 0x2B579A);
    Rect(p, x0, y0 + 32, w, h, 0xF3F3F3);
    for (int line = 0; line < (h - 40) / 22; ++line) {
      int x = x0 + 12;
      const int y = y0 + 44 + line * 22;
      while (x < x0 + w - 20 && rng() % 40) {
        const uint64_t g = glyphs[rng() % 96];
        for (int gy = 0; gy < 12; ++gy)
          for (int gx = 0; gx < 7; ++gx)
            if ((g >> ((gy * 7 + gx) % 64)) & 1) Rect(p, x + gx, y + gy, 1, 1, gy % 5 ? 0x1E1E1E : 0x606060);
        x += rng() % 6 ? 8 : 16;
      }
    }
  }
  const int px0 = static_cast<int>(rng() % 2800), py0 = static_cast<int>(rng() % 1400);
  for (int y = 0; y < 700; ++y)
    for (int x = 0; x < 1000; ++x) {
      const uint32_t noise = rng() % 16;
      const uint32_t rgb = ((80 + x / 8 + noise) & 0xFF) << 16 | ((90 + y / 5 + noise) & 0xFF) << 8 | ((140 + noise) & 0xFF);
      Rect(p, px0 + x, py0 + y, 1, 1, rgb);
    }
  return p;
}

uintmax_t FolderBytes(const fs::path& folder) {
  uintmax_t bytes = 0;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) bytes += e.file_size();
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  host::ComApartment com;
  host::PngCodec codec;
  if (!codec.ok()) {
    std::fprintf(stderr, "bench_images: no imaging component\n");
    return 1;
  }
  const fs::path folder = fs::temp_directory_path() / "corvella-bench-images";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  host::HistoryKeySealer sealer;
  archive::ArchiveOptions options;
  options.path = (folder / "CorvellaHistory.db").u8string();
  options.sealer = &sealer;
  archive::OpenResult opened;
  std::unique_ptr<archive::Archive> a = archive::Archive::Open(options, opened);
  if (!a) {
    std::fprintf(stderr, "bench_images: %s\n", opened.message.c_str());
    return 1;
  }
  a->Add(archive::ItemKind::TEXT, u"a text first", "notepad.exe");
  a->Flush();
  a.reset();  // checkpointed: the empty archive's size
  const uintmax_t empty = FolderBytes(folder);
  a = archive::Archive::Open(options, opened);

  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  std::vector<double> read, made, durable, total, handOver, clipboard;
  uint64_t pngBytes = 0;
  for (int n = 0; n < pictures; ++n) {
    archive::Pixels shot = Screenshot(static_cast<uint32_t>(n) + 1);
    // As a screenshot comes: 32 bits a pixel, BI_RGB, every fourth byte 0.
    shot.hasAlpha = true;
    const std::string block = archive::DibFromPixels(shot);
    shot = archive::Pixels();
    // On the clipboard and read back as the feed's worker reads it: the
    // block from the system's copy, decoded in place.
    if (OpenClipboard(owner)) {
      EmptyClipboard();
      if (HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size())) {
        std::memcpy(GlobalLock(h), block.data(), block.size());
        GlobalUnlock(h);
        if (!SetClipboardData(CF_DIB, h)) GlobalFree(h);
      }
      CloseClipboard();
    }
    {
      const Clock::time_point c0 = Clock::now();
      const plat::ClipboardSession session(nullptr, plat::ClipboardSession::OwnerCheck::SKIP);
      host::ClipboardPicture picture;
      std::string why;
      if (session.open() && host::ReadClipboardPicture(archive::ImageLimitBytes(32), picture, why) == host::PictureRead::READ)
        clipboard.push_back(Ms(Clock::now() - c0));
      else
        std::fprintf(stderr, "bench_images: the clipboard's picture was not read: %s\n", why.c_str());
    }
    archive::Pixels pixels;
    std::string why;
    const Clock::time_point t0 = Clock::now();
    if (archive::ReadDib(block, archive::ImageLimitBytes(32), pixels, why) != archive::ImageVerdict::OK) {
      std::fprintf(stderr, "bench_images: %s\n", why.c_str());
      return 1;
    }
    const Clock::time_point t1 = Clock::now();
    archive::Image image;
    if (!host::ImageFromPixels(codec, pixels, std::string(), image, why)) {
      std::fprintf(stderr, "bench_images: %s\n", why.c_str());
      return 1;
    }
    const Clock::time_point t2 = Clock::now();
    pngBytes += image.png.size();
    a->AddImage(std::move(image), "snippingtool.exe");
    a->Flush();
    const Clock::time_point t3 = Clock::now();
    read.push_back(Ms(t1 - t0)), made.push_back(Ms(t2 - t1)), durable.push_back(Ms(t3 - t2)), total.push_back(Ms(t3 - t0));

    // The hand-over of a read picture to the keeper, as the feed's worker
    // makes it: a move of the pixels into its queue.
    host::ImageKeeper keeper;
    keeper.Begin([] { return nullptr; }, [](const std::string&) {});
    host::ClipboardPicture picture;
    picture.pixels = std::move(pixels);
    const Clock::time_point h0 = Clock::now();
    keeper.Keep(std::move(picture), "snippingtool.exe");
    handOver.push_back(Ms(Clock::now() - h0));
    keeper.Stop();
  }
  a.reset();
  const uintmax_t full = FolderBytes(folder);
  std::printf("%d pictures of 3840 x 2160 (32 bits, %.1f MB of pixels each), %s\n", pictures,
              3840.0 * 2160 * 4 / 1e6, archive::LibraryVersions().c_str());
  auto row = [](const char* what, const std::vector<double>& v) {
    std::printf("  %-44s p50 %8.2f ms  p95 %8.2f ms  max %8.2f ms\n", what, Percentile(v, 50), Percentile(v, 95),
                *std::max_element(v.begin(), v.end()));
  };
  if (!clipboard.empty()) row("read from the clipboard (the feed's worker)", clipboard);
  row("bitmap block read into pixels", read);
  row("PNG, digest and thumbnail made", made);
  row("added until on the disk (Flush)", durable);
  row("copy to durable, all three", total);
  row("hand-over to the keeper (its caller's cost)", handOver);
  std::printf("  PNG %.2f MB per picture (%.1f%% of the pixels); database grew %.2f MB per picture: %.3f x the PNG\n",
              pngBytes / 1e6 / pictures, 100.0 * pngBytes / pictures / (3840.0 * 2160 * 4),
              (full - empty) / 1e6 / pictures, double(full - empty) / double(pngBytes));
  fs::remove_all(folder, ec);
  return 0;
}
