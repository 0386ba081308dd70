// Device-independent bitmap blocks made byte by byte for the tests: any
// header size, bit count, masks, palette and orientation, with the pixels'
// raw values given top row first. Also the pictures the tests copy (a
// gradient with a pattern in it, with and without alpha). Portable: no
// <windows.h>, the same blocks for the native and the Wine tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/archive/image_pixels.h"
#include "tests/support/clipboard_blocks.h"

namespace dibblock {

struct Layout {
  uint32_t header = 40;  // 40, 52, 56, 108, 124 (or any, for a lying one)
  int32_t width = 0;
  int32_t height = 0;    // the picture's rows; written negated when topDown
  bool topDown = false;
  uint16_t bits = 24;
  uint32_t compression = 0;         // BI_RGB 0, BI_BITFIELDS 3
  std::vector<uint32_t> masks;      // red, green, blue[, alpha]: in the header from 52 on, else after it
  bool masksAgain = false;          // a V4/V5 header's masks repeated after it
  std::vector<uint32_t> palette;    // 0x00RRGGBB each
  uint32_t colorsUsed = 0;
  int64_t sizeImage = -1;           // -1: the rows' bytes
  int64_t trim = 0;                 // bytes cut off the end of the block
  uint16_t planes = 1;
};

inline uint64_t Stride(const Layout& s) { return (uint64_t(s.width) * s.bits + 31) / 32 * 4; }

// `values`: one per pixel, top row first: a palette index, a 16-bit value,
// 0xRRGGBB for 24 bits, the whole 32-bit value for 32.
inline std::string Make(const Layout& s, const std::vector<uint32_t>& values) {
  std::string b;
  using clipblock::AppendU32;
  auto put16 = [&b](uint32_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  const uint64_t stride = Stride(s), rows = stride * uint64_t(s.height < 0 ? -int64_t(s.height) : s.height);
  AppendU32(b, s.header);
  AppendU32(b, static_cast<uint32_t>(s.width));
  AppendU32(b, static_cast<uint32_t>(s.topDown ? -s.height : s.height));
  put16(s.planes);
  put16(s.bits);
  AppendU32(b, s.compression);
  AppendU32(b, static_cast<uint32_t>(s.sizeImage < 0 ? rows : uint64_t(s.sizeImage)));
  AppendU32(b, 2835);
  AppendU32(b, 2835);
  AppendU32(b, s.colorsUsed);
  AppendU32(b, 0);
  if (s.header > 40) {
    for (std::size_t k = 0; k < 4; ++k) AppendU32(b, k < s.masks.size() ? s.masks[k] : 0);
    b.resize(s.header, '\0');
    if (s.masksAgain)
      for (std::size_t k = 0; k < 3; ++k) AppendU32(b, s.masks[k]);
  } else {
    b.resize(s.header, '\0');
    for (uint32_t m : s.masks) AppendU32(b, m);
  }
  for (uint32_t c : s.palette) AppendU32(b, c);
  const std::size_t start = b.size();
  b.resize(start + rows, '\0');
  const int32_t h = s.height < 0 ? -s.height : s.height;
  for (int32_t y = 0; y < h && s.bits != 0; ++y) {
    char* row = &b[start + (s.topDown ? y : h - 1 - y) * stride];
    for (int32_t x = 0; x < s.width; ++x) {
      const uint32_t v = values[std::size_t(y) * s.width + x];
      const uint64_t bit = uint64_t(x) * s.bits;
      if (s.bits < 8) {
        row[bit / 8] = static_cast<char>(row[bit / 8] | (v << (8 - s.bits - bit % 8)));
      } else {
        for (int k = 0; k < s.bits / 8; ++k) row[bit / 8 + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
      }
    }
  }
  b.resize(b.size() - static_cast<std::size_t>(s.trim));
  return b;
}

// A picture the tests copy: colours that change along both sides, a stripe
// of single-pixel steps, and (with alpha) every alpha value 0..255 in turn,
// including colour under full transparency, so nothing premultiplied or
// dropped goes unseen.
inline archive::Pixels Picture(uint32_t width, uint32_t height, bool alpha) {
  archive::Pixels p;
  p.width = width, p.height = height, p.hasAlpha = alpha;
  p.bgra.resize(std::size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* px = &p.bgra[(std::size_t(y) * width + x) * 4];
      px[0] = static_cast<uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      px[1] = static_cast<uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      px[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
      px[3] = alpha ? static_cast<uint8_t>((y * width + x) & 0xFF) : 0xFF;
    }
  return p;
}

// The values for Make of a 24- or 32-bit BI_RGB block of `p`.
inline std::vector<uint32_t> Values(const archive::Pixels& p, uint16_t bits) {
  std::vector<uint32_t> v;
  for (std::size_t i = 0; i < p.bgra.size(); i += 4) {
    const uint32_t rgb = uint32_t(p.bgra[i]) | uint32_t(p.bgra[i + 1]) << 8 | uint32_t(p.bgra[i + 2]) << 16;
    v.push_back(bits == 32 ? rgb | uint32_t(p.bgra[i + 3]) << 24 : rgb);
  }
  return v;
}

}  // namespace dibblock
