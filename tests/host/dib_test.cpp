// Bitmap blocks read into the one pixel form: every bit count and header the
// clipboard carries, both orientations, masks and palettes; every block
// whose sizes do not add up refused; the limit told before allocating; and
// the block a paste offers read back unchanged.
#include <gtest/gtest.h>

#include "host/archive/dib.h"
#include "tests/support/dib_blocks.h"

namespace {

using archive::ImageVerdict;
using archive::Pixels;
using dibblock::Layout;

constexpr uint64_t LIMIT = 32ull << 20;

// The BGRA bytes of pixels given as 0xAARRGGBB, top row first.
std::vector<uint8_t> Bgra(const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> out;
  for (uint32_t v : argb)
    for (int shift : {0, 8, 16, 24}) out.push_back(static_cast<uint8_t>(v >> shift));
  return out;
}

Layout Of(uint32_t header, int32_t w, int32_t h, uint16_t bits) {
  Layout s;
  s.header = header, s.width = w, s.height = h, s.bits = bits;
  return s;
}

TEST(Dib, ReadsEveryFormIntoBgraTopDown) {
  struct Case {
    const char* name;
    Layout layout;
    std::vector<uint32_t> values;
    std::vector<uint32_t> argb;  // expected, top row first
    bool hasAlpha;
  };
  auto with = [](Layout s, auto change) {
    change(s);
    return s;
  };
  const std::vector<uint32_t> rgb6 = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};
  const std::vector<uint32_t> opaque6 = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0, 0xFFD0E0F0, 0xFF010203};
  const Case cases[] = {
      {"24 bits bottom-up, rows padded", Of(40, 3, 2, 24), rgb6, opaque6, false},
      {"24 bits top-down", with(Of(40, 3, 2, 24), [](Layout& s) { s.topDown = true; }), rgb6, opaque6, false},
      {"32 bits, alpha used: kept byte for byte",
       Of(40, 2, 2, 32), {0x00FF0000, 0x80112233, 0xFF445566, 0x01000000},
       {0x00FF0000, 0x80112233, 0xFF445566, 0x01000000}, true},
      {"32 bits, every alpha zero: opaque", Of(40, 2, 1, 32), {0x00123456, 0x00ABCDEF},
       {0xFF123456, 0xFFABCDEF}, false},
      {"32 bits, every alpha 0xFF: alpha kept", Of(40, 2, 1, 32), {0xFF123456, 0xFFABCDEF},
       {0xFF123456, 0xFFABCDEF}, true},
      {"32 bits, masks after a plain header",
       with(Of(40, 2, 1, 32), [](Layout& s) { s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF}; }),
       {0xAA123456, 0x00ABCDEF}, {0xFF123456, 0xFFABCDEF}, false},
      {"32 bits, V5 header with an alpha mask",
       with(Of(124, 2, 1, 32), [](Layout& s) { s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}; }),
       {0x7F123456, 0x00ABCDEF}, {0x7F123456, 0x00ABCDEF}, true},
      {"32 bits, V5 header with its masks repeated after it",
       with(Of(124, 2, 1, 32),
            [](Layout& s) { s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, s.masksAgain = true; }),
       {0x7F123456, 0x00ABCDEF}, {0x7F123456, 0x00ABCDEF}, true},
      {"32 bits, V4 header, masks in another order",
       with(Of(108, 1, 1, 32), [](Layout& s) { s.compression = 3, s.masks = {0xFF, 0xFF00, 0xFF0000, 0}; }),
       {0x00123456}, {0xFF563412}, false},
      {"32 bits, V5 header, BI_RGB: its masks ignored",
       with(Of(124, 1, 1, 32), [](Layout& s) { s.masks = {0xFF, 0xFF00, 0xFF0000, 0}; }), {0x40123456},
       {0x40123456}, true},
      {"16 bits, 5-5-5 by default", Of(40, 3, 1, 16), {0x7FFF, 0x001F, 0x7C00}, {0xFFFFFFFF, 0xFF0000FF, 0xFFFF0000},
       false},
      {"16 bits, 5-6-5 masks", with(Of(40, 3, 1, 16), [](Layout& s) { s.compression = 3, s.masks = {0xF800, 0x07E0, 0x1F}; }),
       {0xFFFF, 0x07E0, 0x0010}, {0xFFFFFFFF, 0xFF00FF00, 0xFF000084}, false},
      {"16 bits, 1-5-5-5 with its alpha bit",
       with(Of(56, 2, 1, 16), [](Layout& s) { s.compression = 3, s.masks = {0x7C00, 0x03E0, 0x001F, 0x8000}; }),
       {0x8000 | 0x7C00, 0x001F}, {0xFFFF0000, 0x000000FF}, true},
      {"8 bits, a palette of two", with(Of(40, 3, 1, 8), [](Layout& s) { s.palette = {0x112233, 0x445566}, s.colorsUsed = 2; }),
       {1, 0, 1}, {0xFF445566, 0xFF112233, 0xFF445566}, false},
      {"4 bits, odd width", with(Of(40, 3, 2, 4), [](Layout& s) {
         s.palette.assign(16, 0);
         s.palette[3] = 0x0000FF, s.palette[15] = 0xFFFFFF;
       }),
       {3, 15, 0, 15, 3, 3}, {0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF}, false},
      {"1 bit, a row across two bytes", with(Of(40, 9, 1, 1), [](Layout& s) { s.palette = {0x000000, 0xFFFFFF}; }),
       {1, 0, 0, 0, 0, 0, 0, 1, 1}, {0xFFFFFFFF, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000,
                                     0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF}, false},
      {"24 bits, an optional palette stepped over", with(Of(40, 1, 1, 24), [](Layout& s) {
         s.palette = {0xABCDEF, 0x123456}, s.colorsUsed = 2;
       }),
       {0x654321}, {0xFF654321}, false},
      {"declared image size 0", with(Of(40, 1, 1, 24), [](Layout& s) { s.sizeImage = 0; }), {0x654321}, {0xFF654321},
       false},
      {"bytes beyond the rows (a colour profile)", with(Of(40, 1, 1, 24), [](Layout& s) { s.trim = -8; }), {0x654321},
       {0xFF654321}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pixels p;
    std::string why;
    std::string block = dibblock::Make(c.layout, c.values);
    ASSERT_EQ(archive::ReadDib(block, LIMIT, p, why), ImageVerdict::OK) << why;
    EXPECT_EQ(p.width, static_cast<uint32_t>(c.layout.width));
    EXPECT_EQ(p.height, static_cast<uint32_t>(c.layout.height));
    EXPECT_EQ(p.hasAlpha, c.hasAlpha);
    EXPECT_EQ(p.bgra, Bgra(c.argb));
  }
}

TEST(Dib, RefusesWhatDoesNotAddUp) {
  struct Case {
    const char* name;
    const char* why;    // a part of what the log is told
    Layout layout;
    std::string block;  // when not empty, in place of the layout's
  };
  auto with = [](auto change) {
    Layout s = Of(40, 4, 2, 24);
    change(s);
    return s;
  };
  const Case cases[] = {
      {"no header", "shorter than its header", {}, std::string("\x28\0\0", 3)},
      {"shorter than its header", "shorter than its header", {}, std::string("\x28\0\0\0\x04\0\0\0", 8)},
      {"an old core header", "no bitmap header has", with([](Layout& s) { s.header = 12; }), {}},
      {"a header size no header has", "no bitmap header has", with([](Layout& s) { s.header = 64; }), {}},
      {"width 0", "width or height", with([](Layout& s) { s.width = 0; }), {}},
      {"a negative width", "width or height", with([](Layout& s) { s.width = -4; }), {}},
      {"height 0", "width or height", with([](Layout& s) { s.height = 0; }), {}},
      {"two planes", "plane", with([](Layout& s) { s.planes = 2; }), {}},
      {"2 bits a pixel", "bit count", with([](Layout& s) { s.bits = 2; }), {}},
      {"0 bits a pixel (JPEG or PNG inside)", "bit count", with([](Layout& s) { s.bits = 0; }), {}},
      {"run-length compressed", "compressed", with([](Layout& s) { s.bits = 8, s.compression = 1, s.palette.assign(256, 0); }), {}},
      {"JPEG inside", "compressed", with([](Layout& s) { s.compression = 4; }), {}},
      {"PNG inside", "compressed", with([](Layout& s) { s.compression = 5; }), {}},
      {"masks on 24 bits", "bit count cannot", with([](Layout& s) { s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF}; }), {}},
      {"masks that overlap", "do not fit", with([](Layout& s) { s.bits = 32, s.compression = 3, s.masks = {0xFF0000, 0xFFFF, 0xFF}; }), {}},
      {"a mask with a hole", "holes", with([](Layout& s) { s.bits = 32, s.compression = 3, s.masks = {0xFF0F00, 0xF0, 0xF}; }), {}},
      {"no red mask", "do not fit", with([](Layout& s) { s.bits = 32, s.compression = 3, s.masks = {0, 0xFF00, 0xFF}; }), {}},
      {"a 16-bit mask past 16 bits", "do not fit", with([](Layout& s) { s.bits = 16, s.compression = 3, s.masks = {0x1F0000, 0x7E0, 0x1F}; }), {}},
      {"alpha over red", "do not fit", with([](Layout& s) {
         s.header = 124, s.bits = 32, s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF, 0xFFFF0000u};
       }), {}},
      {"masks cut off", "shorter than its colour masks", {}, [] {
         Layout s = Of(40, 1, 1, 32);
         s.compression = 3, s.masks = {0xFF0000, 0xFF00, 0xFF};
         return dibblock::Make(s, {0}).substr(0, 44);
       }()},
      {"a palette larger than 8 bits allow", "larger than its bit count", with([](Layout& s) { s.bits = 8, s.colorsUsed = 257, s.palette.assign(257, 0); }), {}},
      {"a palette cut off", "shorter than its palette", with([](Layout& s) { s.bits = 8, s.colorsUsed = 0, s.palette.assign(10, 0); }), {}},
      {"a huge optional palette", "shorter than its palette", with([](Layout& s) { s.colorsUsed = 0x40000000; }), {}},
      {"declared image size smaller than the rows", "smaller than its rows", with([](Layout& s) { s.sizeImage = 12; }), {}},
      {"declared image size larger than the block", "declares more", with([](Layout& s) { s.sizeImage = 1000; }), {}},
      {"rows one byte short", "declares more", with([](Layout& s) { s.trim = 1; }), {}},
      {"rows one byte short, no size declared", "fewer bytes than its rows",
       with([](Layout& s) { s.trim = 1, s.sizeImage = 0; }), {}},
      {"a pixel past the palette", "palette lacks", with([](Layout& s) { s.bits = 4, s.palette = {0, 0xFFFFFF}, s.colorsUsed = 2; }), {}},
      {"height -2^31", "width or height", with([](Layout& s) { s.height = INT32_MIN, s.sizeImage = 0; }), {}},
      {"a width of 2^31-1 in a small block", "fewer bytes than its rows", with([](Layout& s) { s.width = 0x7FFFFFFF, s.sizeImage = 0; }), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string block = c.block;
    if (block.empty()) {
      const Layout& s = c.layout;
      // The pixels of a real-sized picture; a lying size gets the bytes of a small one.
      const bool real = s.width > 0 && s.width < 100 && s.height > 0 && s.height < 100;
      Layout made = s;
      if (!real) made.width = 4, made.height = 2;
      std::vector<uint32_t> values(std::size_t(made.width) * made.height, s.bits == 4 ? 3 : 1);
      block = dibblock::Make(made, values);
      if (!real) {  // the size written as the case gives it
        clipblock::AppendU32(block, 0);
        for (int k = 0; k < 4; ++k) block[4 + k] = static_cast<char>((uint32_t(s.width) >> (8 * k)) & 0xFF);
        const uint32_t hv = static_cast<uint32_t>(s.height);
        for (int k = 0; k < 4; ++k) block[8 + k] = static_cast<char>((hv >> (8 * k)) & 0xFF);
      }
    }
    Pixels p;
    std::string why;
    EXPECT_EQ(archive::ReadDib(block, LIMIT, p, why), ImageVerdict::BROKEN);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_TRUE(p.bgra.empty());
  }
}

TEST(Dib, TheLimitIsToldBeforeThePixelsAreMade) {
  // A 1-bit 8192 x 4096 block of 4 MB would take 128 MB as BGRA.
  Layout big = Of(40, 8192, 4096, 1);
  big.palette = {0, 0xFFFFFF};
  const std::string block = dibblock::Make(big, std::vector<uint32_t>(std::size_t(8192) * 4096, 0));
  Pixels p;
  std::string why;
  EXPECT_EQ(archive::ReadDib(block, archive::ImageLimitBytes(archive::ARCHIVE_MAX_IMAGE_MB_DEFAULT), p, why),
            ImageVerdict::TOO_LARGE);
  EXPECT_EQ(why, "the picture of 8192 x 4096 pixels is larger than 32 MB");
  EXPECT_TRUE(p.bgra.empty());
  EXPECT_EQ(archive::ReadDib(block, 128ull << 20, p, why), ImageVerdict::OK) << why;
  EXPECT_EQ(p.bgra.size(), 128u << 20);

  // Just at the limit, and one pixel past it.
  const std::string small = dibblock::Make(Of(40, 16, 16, 24), std::vector<uint32_t>(256, 0x123456));
  EXPECT_EQ(archive::ReadDib(small, 1024, p, why), ImageVerdict::OK);
  EXPECT_EQ(archive::ReadDib(small, 1023, p, why), ImageVerdict::TOO_LARGE);
}

TEST(Dib, ThePastedBlockReadsBackAsThePicture) {
  for (const bool alpha : {false, true}) {
    for (const uint32_t w : {1u, 3u, 64u}) {
      SCOPED_TRACE(testing::Message() << (alpha ? "alpha " : "opaque ") << w);
      const Pixels picture = dibblock::Picture(w, 5, alpha);
      const std::string block = archive::DibFromPixels(picture);
      EXPECT_EQ(clipblock::ReadU32(block.data() + 8), 5u) << "bottom-up";
      EXPECT_EQ(static_cast<uint8_t>(block[14]), alpha ? 32 : 24);
      Pixels back;
      std::string why;
      ASSERT_EQ(archive::ReadDib(block, LIMIT, back, why), ImageVerdict::OK) << why;
      EXPECT_EQ(back.width, picture.width);
      EXPECT_EQ(back.height, picture.height);
      EXPECT_EQ(back.hasAlpha, alpha);
      EXPECT_EQ(back.bgra, picture.bgra);
    }
  }
}

}  // namespace
