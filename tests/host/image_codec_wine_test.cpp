// PNG through the real imaging component: 24-bit and 32-bit-with-alpha
// pictures back pixel for pixel (every alpha value, colour under full
// transparency), the PNG's own format, the limit read from its header before
// any pixel is made, broken PNGs refused, and the archive's image of a
// bitmap block and of a PNG block with its thumbnail.
#include <gtest/gtest.h>

#include "host/archive/dib.h"
#include "host/win32/image_codec.h"
#include "host/win32/picture_bitmap.h"
#include "tests/support/dib_blocks.h"
#include "tests/support/png_chunks.h"

namespace host {
namespace {

using archive::ImageVerdict;
using archive::Pixels;

// In bytes: 33,554,432. The largest picture encoded here, 641 x 203 at 4 bytes a pixel, takes
// 520,492 and stays well below it.
constexpr uint64_t LIMIT = 32ull << 20;

// PNG stores its integers most significant byte first. The cast through uint8_t keeps a byte above
// 0x7F from being sign-extended where char is signed. The caller must make sure that at + 3 lies
// inside the string.
uint32_t BigEndian(const std::string& b, std::size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
         uint8_t(b[at + 3]);
}

class ImageCodec : public testing::Test {
 protected:
  // Must stay declared before codec_: members are constructed in order and destroyed in reverse,
  // so the codec is created and released while the apartment exists.
  ComApartment com_;
  PngCodec codec_;
};

TEST_F(ImageCodec, PicturesComeBackPixelForPixel) {
  ASSERT_TRUE(codec_.ok());
  struct Case {
    uint32_t w, h;
    bool alpha;
    int colorType;  // PNG: 2 RGB, 6 RGBA
  } cases[] = {{1, 1, false, 2}, {3, 5, false, 2}, {257, 130, false, 2}, {1, 1, true, 6},
               {3, 5, true, 6},  {256, 64, true, 6}, {641, 203, true, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.alpha ? " with alpha" : ""));
    const Pixels picture = dibblock::Picture(c.w, c.h, c.alpha);
    std::string png, why;
    ASSERT_TRUE(codec_.Encode(picture, png, why)) << why;
    // 33 bytes are the 8-byte signature and the 25-byte IHDR chunk. This is an ASSERT because the
    // fixed offsets read below need those bytes.
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    // The width follows the signature (8), the chunk length (4) and the chunk type (4), hence
    // offset 16; height, bit depth and colour type come right after it.
    EXPECT_EQ(BigEndian(png, 16), c.w);
    EXPECT_EQ(BigEndian(png, 20), c.h);
    EXPECT_EQ(png[24], 8) << "8 bits a channel";
    EXPECT_EQ(png[25], c.colorType);
    Pixels back;
    ASSERT_EQ(codec_.Decode(png, LIMIT, back, why), ImageVerdict::OK) << why;
    EXPECT_EQ(back.width, c.w);
    EXPECT_EQ(back.height, c.h);
    EXPECT_EQ(back.hasAlpha, c.alpha);
    EXPECT_TRUE(back.bgra == picture.bgra) << "the pixels differ";
    EXPECT_EQ(archive::PixelDigest(back), archive::PixelDigest(picture));
  }
}

TEST_F(ImageCodec, TheLimitIsReadFromTheHeaderAndBrokenPngsAreRefused) {
  std::string png, why;
  ASSERT_TRUE(codec_.Encode(dibblock::Picture(16, 16, true), png, why)) << why;
  Pixels p;
  // 30000 x 30000 pixels would take 3.4 GB: refused from the header alone.
  EXPECT_EQ(codec_.Decode(pngchunk::WithSize(png, 30000, 30000), LIMIT, p, why), ImageVerdict::TOO_LARGE);
  EXPECT_EQ(why, "the picture of 30000 x 30000 pixels is larger than 32 MB");
  EXPECT_TRUE(p.bgra.empty());
  // 16 x 16 x 4 is 1024 bytes, so 1023 is one byte short and 1024 just fits: the limit is
  // inclusive.
  EXPECT_EQ(codec_.Decode(png, 1023, p, why), ImageVerdict::TOO_LARGE);
  EXPECT_EQ(codec_.Decode(png, 1024, p, why), ImageVerdict::OK) << why;

  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"the signature alone", png.substr(0, 8)},
      {"cut after the header", png.substr(0, 33)},
      {"cut in its pixels", png.substr(0, png.size() / 2)},
      {"a header whose checksum lies", [&] {
         std::string b = png;
         // Flips bit 16 of the width, turning 16 into 65552, and leaves the checksum as it was. At
         // 4,195,328 bytes that size is still under LIMIT, so only the checksum can give the
         // refusal.
         b[17] ^= 1;
         return b;
       }()},
      {"pixels that do not inflate", [&] {
         std::string b = png;
         // Keeps the signature, the IHDR chunk and the last 20 bytes, which include the 12-byte
         // end chunk. In between, each byte becomes i * 7 cut to 8 bits: at 45, 315 becomes 59.
         for (std::size_t i = 45; i < b.size() - 20; ++i) b[i] = static_cast<char>(i * 7);
         return b;
       }()},
      {"a bitmap, not a PNG", archive::DibFromPixels(dibblock::Picture(4, 4, false))},
      {"text", "not a picture at all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(codec_.Decode(c.bytes, LIMIT, p, why), ImageVerdict::BROKEN);
    EXPECT_FALSE(why.empty());
    // On the first pass p still holds the 16 x 16 picture decoded above, so this also checks that
    // a refused decode empties its output.
    EXPECT_TRUE(p.bgra.empty());
  }
}

TEST_F(ImageCodec, TheArchivesImageOfABitmapAndOfAPng) {
  const Pixels picture = dibblock::Picture(300, 120, true);
  dibblock::Layout layout;
  layout.width = 300, layout.height = 120, layout.bits = 32;
  const std::string block = dibblock::Make(layout, dibblock::Values(picture, 32));
  archive::Image fromDib, fromPng;
  std::string why;
  ASSERT_EQ(ImageFromBlock(codec_, ImageSource::DIB, block, LIMIT, fromDib, why), ImageVerdict::OK) << why;
  EXPECT_EQ(fromDib.width, 300u);
  EXPECT_EQ(fromDib.height, 120u);
  // The digest is that of the pixels, not of the block's bytes, which lets one picture match
  // itself across formats.
  EXPECT_EQ(fromDib.digest, archive::PixelDigest(picture));

  // Its PNG as a PNG block: kept byte for byte, the same picture.
  ASSERT_EQ(ImageFromBlock(codec_, ImageSource::PNG, fromDib.png, LIMIT, fromPng, why), ImageVerdict::OK) << why;
  EXPECT_EQ(fromPng.png, fromDib.png);
  EXPECT_EQ(fromPng.digest, fromDib.digest);

  Pixels thumb;
  ASSERT_EQ(codec_.Decode(fromDib.thumbnail, LIMIT, thumb, why), ImageVerdict::OK) << why;
  // The longer side shrinks to 96 and the other follows: 120 * 96 / 300 = 38.4, cut to 38.
  EXPECT_EQ(thumb.width, 96u);
  EXPECT_EQ(thumb.height, 38u);
  EXPECT_EQ(thumb.bgra, archive::Thumbnail(picture).bgra);

  // The paste's bitmap block reads as the picture.
  std::string dib;
  ASSERT_TRUE(DibForPaste(codec_, fromDib.png, dib, why)) << why;
  Pixels pasted;
  ASSERT_EQ(archive::ReadDib(dib, LIMIT, pasted, why), ImageVerdict::OK) << why;
  EXPECT_TRUE(pasted.bgra == picture.bgra);

  // Past the limit, or broken: nothing made, a reason given.
  EXPECT_EQ(ImageFromBlock(codec_, ImageSource::DIB, block, 1000, fromDib, why), ImageVerdict::TOO_LARGE);
  // fromDib was filled by the first call, so being empty now means the failure cleared it.
  EXPECT_TRUE(fromDib.png.empty());
  EXPECT_EQ(ImageFromBlock(codec_, ImageSource::PNG, "\x89PNG\r\n\x1a\n", LIMIT, fromPng, why), ImageVerdict::BROKEN);
  EXPECT_TRUE(fromPng.png.empty());
}

TEST(PictureBitmap, FitsTheBoxAndLaysAlphaOverTheBackground) {
  struct Case {
    uint32_t w, h, boxW, boxH, fw, fh;
  } cases[] = {{3840, 2160, 96, 96, 96, 54}, {100, 400, 300, 200, 50, 200}, {40, 30, 96, 96, 40, 30},
               {1000, 1, 96, 96, 96, 1},     {5, 5, 0, 10, 0, 0}};
  // The tighter side sets the scale: 3840 x 2160 gives 2160 * 96 / 3840 = 54 rows, while 100 x 400
  // is bound by its height. Smaller pictures are not enlarged, a side that would round to nothing
  // stays 1, and an empty box gives 0 x 0.
  for (const Case& c : cases) {
    uint32_t w, h;
    FittedSize(c.w, c.h, c.boxW, c.boxH, w, h);
    EXPECT_EQ(w, c.fw) << c.w << " x " << c.h;
    EXPECT_EQ(h, c.fh) << c.w << " x " << c.h;
  }

  // Two pixels: half-transparent red and fully transparent green, over blue.
  Pixels p;
  p.width = 2, p.height = 1, p.hasAlpha = true;
  // Bytes run blue, green, red, alpha, and colour is not premultiplied: the second pixel keeps its
  // full green at alpha 0.
  p.bgra = {0, 0, 255, 128, 0, 255, 0, 0};
  // 2 x 1 already fits the box, so no scaling mixes the two pixels.
  const UniqueBitmap bitmap = PictureBitmap(p, 96, 96, RGB(0, 0, 255));
  ASSERT_TRUE(bitmap);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  // A negative height asks for rows from the top down. At 32 bits a pixel the row needs no
  // padding, so two pixels fill the 8 bytes exactly.
  info.bmiHeader.biWidth = 2, info.bmiHeader.biHeight = -1, info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32, info.bmiHeader.biCompression = BI_RGB;
  uint8_t shown[8] = {};
  HDC dc = GetDC(nullptr);
  ASSERT_EQ(GetDIBits(dc, bitmap.get(), 0, 1, shown, &info, DIB_RGB_COLORS), 1);
  ReleaseDC(nullptr, dc);
  // Blue is the background's share, 255 * (255 - 128) / 255 = 127; red is the pixel's own, 255 *
  // 128 / 255 = 128.
  EXPECT_EQ(shown[0], 127) << "blue half showing";
  EXPECT_EQ(shown[2], 128) << "red half";
  EXPECT_EQ(shown[4], 255) << "only the background";
  EXPECT_EQ(shown[5], 0) << "no colour from a transparent pixel";
  // A picture without pixels yields a null bitmap, which callers have to test for.
  EXPECT_FALSE(PictureBitmap(Pixels(), 96, 96, 0));
}

}  // namespace
}  // namespace host
