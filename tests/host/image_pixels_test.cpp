// The pixel form's limit, its digest (the same picture in any format is one,
// any change makes another) and the thumbnail (its size, averages that
// transparency does not darken, a small picture kept as it is).
#include <gtest/gtest.h>

#include <set>

#include "host/archive/dib.h"
#include "host/archive/image_pixels.h"
#include "tests/support/dib_blocks.h"

namespace {

using archive::Pixels;

TEST(ImagePixels, TheLimitInBytesOfPixels) {
  EXPECT_EQ(archive::ImageLimitBytes(32), 32ull << 20);
  EXPECT_EQ(archive::ImageLimitBytes(0), 32ull << 20);
  EXPECT_EQ(archive::ImageLimitBytes(-5), 32ull << 20);
  EXPECT_EQ(archive::ImageLimitBytes(1), 1ull << 20);
  uint64_t bytes = 0;
  EXPECT_TRUE(archive::PixelBytesWithin(3840, 2160, 32ull << 20, bytes));
  EXPECT_EQ(bytes, 3840ull * 2160 * 4);
  EXPECT_FALSE(archive::PixelBytesWithin(4097, 2048, 32ull << 20, bytes));
  EXPECT_FALSE(archive::PixelBytesWithin(0xFFFFFFFFull, 0xFFFFFFFFull, UINT64_MAX, bytes)) << "overflow";
  EXPECT_FALSE(archive::PixelBytesWithin(1ull << 62, 1, UINT64_MAX, bytes)) << "overflow";
}

TEST(ImagePixels, TheSamePictureInAnyFormatHasOneDigest) {
  const Pixels picture = dibblock::Picture(17, 9, false);
  const std::string digest = archive::PixelDigest(picture);
  EXPECT_EQ(digest.size(), 32u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);

  // The same pixels as 24 bits bottom-up, as 32 bits top-down with an unused
  // alpha byte: read, they are the same picture.
  dibblock::Layout s;
  s.width = 17, s.height = 9;
  const std::string blocks[] = {dibblock::Make(s, dibblock::Values(picture, 24)), [&] {
                                  dibblock::Layout t = s;
                                  t.bits = 32, t.topDown = true;
                                  std::vector<uint32_t> v = dibblock::Values(picture, 24);
                                  return dibblock::Make(t, v);
                                }()};
  for (const std::string& block : blocks) {
    Pixels read;
    std::string why;
    ASSERT_EQ(archive::ReadDib(block, 1 << 20, read, why), archive::ImageVerdict::OK) << why;
    EXPECT_EQ(archive::PixelDigest(read), digest);
  }

  // Any one byte changed, or the same bytes in another shape, is another picture.
  std::set<std::string> seen{digest};
  for (std::size_t i = 0; i < picture.bgra.size(); i += 97) {
    Pixels changed = picture;
    changed.bgra[i] ^= 1;
    EXPECT_TRUE(seen.insert(archive::PixelDigest(changed)).second) << "byte " << i;
  }
  Pixels reshaped = picture;
  std::swap(reshaped.width, reshaped.height);
  EXPECT_TRUE(seen.insert(archive::PixelDigest(reshaped)).second);
  Pixels empty;
  EXPECT_TRUE(seen.insert(archive::PixelDigest(empty)).second);
}

TEST(ImagePixels, ThumbnailSizes) {
  struct Case {
    uint32_t w, h, tw, th;
  } cases[] = {
      {3840, 2160, 96, 54}, {2160, 3840, 54, 96}, {960, 960, 96, 96}, {1000, 3, 96, 1},
      {97, 10, 96, 10},     {96, 50, 96, 50},     {5, 7, 5, 7},      {1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    const Pixels picture = dibblock::Picture(c.w, c.h, true);
    const Pixels t = archive::Thumbnail(picture);
    EXPECT_EQ(t.width, c.tw);
    EXPECT_EQ(t.height, c.th);
    EXPECT_EQ(t.bgra.size(), std::size_t(c.tw) * c.th * 4);
    EXPECT_TRUE(t.hasAlpha);
    if (c.w <= 96 && c.h <= 96) {
      EXPECT_EQ(t.bgra, picture.bgra);
    }
  }
}

TEST(ImagePixels, ThumbnailAveragesWeightedByAlpha) {
  // 4 x 2 to 2 x 1: each thumbnail pixel covers a 2 x 2 square.
  Pixels p;
  p.width = 200, p.height = 100, p.hasAlpha = true;
  p.bgra.assign(std::size_t(200) * 100 * 4, 0);
  for (uint32_t y = 0; y < 100; ++y)
    for (uint32_t x = 0; x < 200; ++x) {
      uint8_t* px = &p.bgra[(std::size_t(y) * 200 + x) * 4];
      if (x < 100) {  // left: opaque red and fully transparent black, in a checkerboard
        if ((x + y) % 2 == 0) px[2] = 0xFF, px[3] = 0xFF;
      } else {  // right: opaque white and opaque black
        const uint8_t v = (x + y) % 2 == 0 ? 0xFF : 0x00;
        px[0] = px[1] = px[2] = v, px[3] = 0xFF;
      }
    }
  const Pixels t = archive::Thumbnail(p);
  ASSERT_EQ(t.width, 96u);
  ASSERT_EQ(t.height, 48u);
  const uint8_t* left = &t.bgra[(std::size_t(10) * 96 + 10) * 4];
  EXPECT_EQ(left[2], 0xFF) << "red, not darkened by the transparent pixels";
  EXPECT_EQ(left[0], 0);
  EXPECT_NEAR(left[3], 0x80, 8);
  const uint8_t* right = &t.bgra[(std::size_t(10) * 96 + 80) * 4];
  EXPECT_NEAR(right[0], 0x80, 8);
  EXPECT_EQ(right[3], 0xFF);
}

}  // namespace

namespace {

TEST(ImagePixels, ThePngHeadersSize) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x0f\0\0\0\x08\x70\x08\x06\0\0\0\0\0\0\0", 33);
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(archive::PngHeaderSize(png, w, h));
  EXPECT_EQ(w, 3840u);
  EXPECT_EQ(h, 2160u);
  for (const std::string& bad : {png.substr(0, 32), "\x88" + png.substr(1), png.substr(0, 12) + "IDAT" + png.substr(16),
                                 png.substr(0, 16) + std::string(4, '\0') + png.substr(20), std::string()}) {
    EXPECT_FALSE(archive::PngHeaderSize(bad, w, h));
  }
}

}  // namespace
