// Pictures copied by another process, read from the real clipboard as the
// history feed reads them and kept by the image keeper in an archive under
// the user's key: 24-bit, 32-bit with alpha and V5 bitmaps, a CF_BITMAP
// alone (through the bitmap the system makes of it), a PNG alone; each back
// pixel for pixel after a restart, with its thumbnail; the same picture in
// another format one item; a picture past the limit and a lying bitmap only
// logged, and the keeper goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/archive/dib.h"
#include "host/win32/clipboard_image.h"
#include "host/win32/history_key_sealer.h"
#include "host/win32/image_keeper.h"
#include "platform/clipboard.h"
#include "platform/clipboard_session.h"
#include "tests/support/clipboard_peer.h"
#include "tests/support/dib_blocks.h"
#include "tests/support/png_chunks.h"
#include "tests/support/scratch_dir.h"

namespace host {
namespace {

using archive::Pixels;

constexpr uint64_t LIMIT = 32ull << 20;

class ImageFeed : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Make("images"));
    OpenArchive();
    keeper_.Begin([this] { return archive_.get(); },
                  [this](const std::string& line) {
                    const std::lock_guard<std::mutex> hold(logLock_);
                    log_.push_back(line);
                  });
  }
  void TearDown() override { keeper_.Stop(); }

  void OpenArchive() {
    archive_.reset();
    archive::ArchiveOptions options;
    options.path = (std::filesystem::path(scratch_.path()) / "CorvellaHistory.db").u8string();
    options.sealer = &sealer_;
    archive::OpenResult result;
    archive_ = archive::Archive::Open(options, result);
    ASSERT_NE(archive_, nullptr) << result.message;
  }

  // `bytes` put on the clipboard as `formats` by another process, then read
  // as the feed reads a change and handed to the keeper; what the read said.
  PictureRead Copy(const std::string& formats, const std::string& bytes, uint64_t limit = LIMIT) {
    const std::string file = (std::filesystem::path(scratch_.path()) / "picture.bin").string();
    std::ofstream(file, std::ios::binary) << bytes;
    const DWORD before = GetClipboardSequenceNumber();
    peer_.reset();
    peer_ = std::make_unique<wintest::ClipboardPeer>("put " + formats + " \"" + file + "\"", "image_peer.exe");
    EXPECT_TRUE(peer_->started());
    const bool copied = wintest::PumpUntil([&] {
      DWORD owner = 0;
      GetWindowThreadProcessId(GetClipboardOwner(), &owner);
      return GetClipboardSequenceNumber() != before && owner == peer_->id();
    }, 10000);
    EXPECT_TRUE(copied) << formats;
    ClipboardPicture picture;
    std::string why;
    PictureRead read;
    {
      const plat::ClipboardSession session(nullptr, plat::ClipboardSession::OwnerCheck::SKIP);
      EXPECT_TRUE(session.open());
      read = ReadClipboardPicture(limit, picture, why);
    }
    if (read == PictureRead::READ) keeper_.Keep(std::move(picture), "image_peer.exe");
    else if (read != PictureRead::NONE) keeper_.NotKept(why);
    keeper_.Drain();
    EXPECT_TRUE(archive_->Flush());
    return read;
  }

  // The newest item's picture, decoded.
  Pixels Newest(archive::Image* image = nullptr) {
    const std::vector<archive::Item> items = archive_->Search(u"", 1);
    Pixels pixels;
    if (items.empty() || items[0].kind != archive::ItemKind::IMAGE) {
      ADD_FAILURE() << "no picture on top";
      return pixels;
    }
    archive::Image whole;
    EXPECT_TRUE(archive_->ReadImage(items[0].id, whole));
    std::string why;
    EXPECT_EQ(codec_.Decode(whole.png, LIMIT, pixels, why), archive::ImageVerdict::OK) << why;
    if (image) *image = whole;
    return pixels;
  }

  std::vector<std::string> Log() {
    const std::lock_guard<std::mutex> hold(logLock_);
    return log_;
  }

  ComApartment com_;
  PngCodec codec_;
  testdir::ScratchDir scratch_;
  HistoryKeySealer sealer_;
  std::unique_ptr<archive::Archive> archive_;
  ImageKeeper keeper_;
  std::unique_ptr<wintest::ClipboardPeer> peer_;
  std::mutex logLock_;
  std::vector<std::string> log_;
};

std::string BitmapBlock(const Pixels& p, uint16_t bits, uint32_t header = 40) {
  dibblock::Layout s;
  s.header = header, s.width = static_cast<int32_t>(p.width), s.height = static_cast<int32_t>(p.height), s.bits = bits;
  if (header == 124) s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u};
  return dibblock::Make(s, dibblock::Values(p, bits));
}

TEST_F(ImageFeed, BitmapsFromAnotherProcessComeBackPixelForPixel) {
  struct Case {
    const char* name;
    std::string formats;
    Pixels picture;
    uint16_t bits;
    uint32_t header;
  } cases[] = {
      {"24-bit CF_DIB", "CF_DIB", dibblock::Picture(333, 77, false), 24, 40},
      {"32-bit CF_DIB with alpha", "CF_DIB", dibblock::Picture(256, 65, true), 32, 40},
      {"CF_DIBV5 with an alpha mask", "CF_DIBV5", dibblock::Picture(120, 90, true), 32, 124},
      {"CF_BITMAP alone", "CF_BITMAP", dibblock::Picture(101, 50, false), 24, 40},
  };
  int64_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Copy(c.formats, BitmapBlock(c.picture, c.bits, c.header)), PictureRead::READ);
    EXPECT_EQ(archive_->Count(), ++count);
    archive::Image image;
    const Pixels back = Newest(&image);
    EXPECT_EQ(back.width, c.picture.width);
    EXPECT_EQ(back.height, c.picture.height);
    EXPECT_EQ(back.hasAlpha, c.picture.hasAlpha);
    EXPECT_TRUE(back.bgra == c.picture.bgra) << "the pixels differ";
    EXPECT_EQ(image.digest, archive::PixelDigest(c.picture));
    Pixels thumb;
    std::string why;
    ASSERT_EQ(codec_.Decode(image.thumbnail, LIMIT, thumb, why), archive::ImageVerdict::OK) << why;
    EXPECT_EQ(std::max(thumb.width, thumb.height), 96u);
  }
  // After a restart, every one of them still there.
  OpenArchive();
  EXPECT_EQ(archive_->Search(u"image image_peer", 100).size(), 4u);
  EXPECT_TRUE(Log().empty()) << Log()[0];
}

TEST_F(ImageFeed, APngAloneIsKeptByteForByteAndTheSamePictureAgainIsOneItem) {
  const Pixels picture = dibblock::Picture(200, 150, true);
  std::string png, why;
  ASSERT_TRUE(codec_.Encode(picture, png, why)) << why;
  ASSERT_EQ(Copy("PNG", png), PictureRead::READ);
  archive::Image image;
  EXPECT_TRUE(Newest(&image).bgra == picture.bgra);
  EXPECT_EQ(image.png, png) << "the PNG as it was copied";

  // The same picture as a bitmap, after another: one item, on top again.
  ASSERT_EQ(Copy("CF_DIB", BitmapBlock(dibblock::Picture(10, 10, false), 24)), PictureRead::READ);
  ASSERT_EQ(Copy("CF_DIB", BitmapBlock(picture, 32)), PictureRead::READ);
  EXPECT_EQ(archive_->Count(), 2);
  EXPECT_TRUE(Newest().bgra == picture.bgra);

  // A clipboard with both: the PNG is what is read.
  ASSERT_EQ(Copy("CF_DIB,PNG", png), PictureRead::READ);
  EXPECT_EQ(archive_->Count(), 2);
}

TEST_F(ImageFeed, TooLargeAndLyingPicturesAreOnlyLogged) {
  // 600 x 600 pixels take 1.4 MB: past a limit of 1 MB, as a bitmap and as a PNG.
  const Pixels big = dibblock::Picture(600, 600, true);
  EXPECT_EQ(Copy("CF_DIB", BitmapBlock(big, 32), 1 << 20), PictureRead::TOO_LARGE);
  std::string png, why;
  ASSERT_TRUE(codec_.Encode(big, png, why)) << why;
  EXPECT_EQ(Copy("PNG", png, 1 << 20), PictureRead::TOO_LARGE);
  // A header that declares more rows than the block holds, and a PNG cut short.
  std::string lying = BitmapBlock(dibblock::Picture(50, 40, false), 24);
  lying[8] = static_cast<char>(200);
  EXPECT_EQ(Copy("CF_DIB", lying), PictureRead::BROKEN);
  EXPECT_EQ(Copy("PNG", png.substr(0, png.size() / 3)), PictureRead::READ) << "its header reads";
  EXPECT_EQ(archive_->Count(), 0);
  const std::vector<std::string> log = Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "Image not kept: the picture of 600 x 600 pixels is larger than 1 MB");
  EXPECT_EQ(log[1], log[0]);
  EXPECT_EQ(log[2], "Image not kept: the bitmap's declared image size is smaller than its rows");
  EXPECT_EQ(log[3].rfind("Image not kept: the PNG could not be read", 0), 0u) << log[3];

  // Then a good one is kept as ever.
  ASSERT_EQ(Copy("CF_DIB", BitmapBlock(dibblock::Picture(8, 8, false), 24)), PictureRead::READ);
  EXPECT_EQ(archive_->Count(), 1);
}

// Every file in the archive's folder that holds `marker`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& marker) {
  std::vector<std::string> holding;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(marker) != std::string::npos) holding.push_back(entry.path().filename().string());
  }
  return holding;
}

TEST_F(ImageFeed, PlantedPictureBytesStandInNoFileOfTheArchive) {
  // A PNG carrying a text chunk, kept byte for byte; and a bitmap whose
  // pixels spell a marker (stored without compression, they would show).
  const std::string text = "ZqPlantedPngMarker";
  std::string png, why;
  ASSERT_TRUE(codec_.Encode(dibblock::Picture(64, 64, true), png, why)) << why;
  ASSERT_EQ(Copy("PNG", pngchunk::WithChunk(png, "tEXt", std::string("Comment\0", 8) + text)), PictureRead::READ);
  archive::Image kept;
  Newest(&kept);
  ASSERT_NE(kept.png.find(text), std::string::npos) << "the archive holds the marker, under its cipher";
  Pixels spelled;
  spelled.width = 64, spelled.height = 64;
  const std::string pixelMarker = "ZqPlantedPixelMarker";
  for (std::size_t i = 0; spelled.bgra.size() < 64 * 64 * 4; ++i)
    spelled.bgra.push_back(static_cast<uint8_t>(i % 3 == 2 ? 0xFF : pixelMarker[i % pixelMarker.size()]));
  ASSERT_EQ(Copy("CF_DIB", BitmapBlock(spelled, 32)), PictureRead::READ);
  ASSERT_EQ(archive_->Count(), 2);
  const std::string folder = scratch_.path();
  for (const std::string& marker : {text, pixelMarker.substr(0, 8)})
    EXPECT_EQ(FilesHolding(folder, marker), std::vector<std::string>()) << marker;

  // Deleted, after a restart, after clearing: still in no file.
  archive_->Delete(archive_->Search(u"", 1)[0].id);
  OpenArchive();
  ASSERT_TRUE(archive_->Clear());
  archive_.reset();
  for (const std::string& marker : {text, pixelMarker.substr(0, 8), std::string("IHDR")})
    EXPECT_EQ(FilesHolding(folder, marker), std::vector<std::string>()) << marker;
}

TEST_F(ImageFeed, AClipboardWithoutAPictureHasNone) {
  EXPECT_EQ(Copy("Corvella Not A Picture", "some bytes"), PictureRead::NONE);
  EXPECT_EQ(archive_->Count(), 0);
  EXPECT_TRUE(Log().empty());
}

}  // namespace
}  // namespace host
