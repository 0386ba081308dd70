// The pixel form's limit, digest and thumbnail.
#include "host/archive/image_pixels.h"

#include <algorithm>
#include <cstring>

namespace archive {

namespace {

// Works out what a picture may cost in memory, reads a PNG's size from its first bytes, and
// reduces pixels to a digest or a thumbnail. ReadDib calls PixelBytesWithin before it allocates
// and TooLargeReason to word a refusal; the import of a JSON line relies on PngHeaderSize. The
// functions share no state and leave the pixels they are given unchanged.
uint64_t Rotl(uint64_t v, int s) { return (v << s) | (v >> (64 - s)); }

// The last mixing step of a 64-bit multiply-and-shift hash: every input bit
// reaches every output bit.
uint64_t Avalanche(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

uint64_t ImageLimitBytes(int64_t maxMB) {
  // Zero or a negative setting means the default, not "no pictures".
  if (maxMB <= 0) maxMB = ARCHIVE_MAX_IMAGE_MB_DEFAULT;
  // Past this no 32-bit process could hold the pixels anyway.
  maxMB = std::min<int64_t>(maxMB, 4096);
  return static_cast<uint64_t>(maxMB) * 1024 * 1024;
}

bool PixelBytesWithin(uint64_t width, uint64_t height, uint64_t limit, uint64_t& bytes) {
  bytes = 0;
  if (width == 0 || height == 0) return true;
  // Divides so that no product can overflow. With a limit of 64 and height 3, 64 / 4 / 3 = 5:
  // width 5 takes 60 bytes, width 6 would take 72.
  if (width > limit / 4 / height) return false;
  bytes = width * height * 4;
  return bytes <= limit;
}

std::string TooLargeReason(uint64_t width, uint64_t height, uint64_t limit) {
  return "the picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is larger than " +
         std::to_string(limit / (1024 * 1024)) + " MB";
}

bool PngHeaderSize(std::string_view png, uint32_t& width, uint32_t& height) {
  width = height = 0;
  static constexpr char START[] = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
  // 33 bytes are the 8 of the signature and the whole IHDR chunk. START holds zero bytes, so its
  // length comes from sizeof.
  if (png.size() < 33 || png.compare(0, sizeof START - 1, std::string_view(START, sizeof START - 1)) != 0) return false;
  auto big = [&png](std::size_t at) {
    return uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
           uint32_t(uint8_t(png[at + 2])) << 8 | uint32_t(uint8_t(png[at + 3]));
  };
  width = big(16), height = big(20);
  return width != 0 && height != 0;
}

// Two 64-bit lanes over the pixels eight bytes at a time: 128 bits, so that
// two different pictures in one history never share a digest by chance.
std::string PixelDigest(const Pixels& pixels) {
  // The sizes go into the seeds, so the same bytes laid out as 2 x 8 and 4 x 4 start differently.
  uint64_t a = 0x9E3779B97F4A7C15ull ^ pixels.width, b = 0xC2B2AE3D27D4EB4Full ^ (uint64_t(pixels.height) << 32);
  const uint8_t* p = pixels.bgra.data();
  const std::size_t n = pixels.bgra.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    a = Rotl(a ^ (v * 0x87C37B91114253D5ull), 31) * 0x4CF5AD432745937Full;
    b = Rotl(b ^ (Rotl(v, 29) * 0x52DCE729DA3ED7B5ull), 27) * 0x38495AB5ull + a;
  }
  // The low byte holds the count of leftover bytes, at most 7, which fill the bytes above it.
  uint64_t tail = n - i;
  for (std::size_t k = 0; i + k < n; ++k) tail |= uint64_t(p[i + k]) << (8 * (k + 1));
  a = Avalanche(a ^ tail ^ n);
  b = Avalanche(b ^ Rotl(tail, 17) ^ a);
  a += b;
  static const char HEX[] = "0123456789abcdef";
  std::string digest;
  for (uint64_t lane : {a, b})
    for (int shift = 60; shift >= 0; shift -= 4) digest += HEX[(lane >> shift) & 0xF];
  return digest;
}

Pixels Thumbnail(const Pixels& pixels, uint32_t side) {
  const uint32_t w = pixels.width, h = pixels.height;
  if (side == 0 || (w <= side && h <= side) || pixels.bgra.size() != uint64_t(w) * h * 4) return pixels;
  const uint32_t longer = std::max(w, h);
  auto scaled = [&](uint32_t v) {
    // The longer side becomes side, the other follows rounded and is at least 1: 3840 x 2160 at
    // 256 gives 256 x 144.
    return std::max<uint32_t>(1, static_cast<uint32_t>((uint64_t(v) * side + longer / 2) / longer));
  };
  Pixels t;
  t.width = scaled(w), t.height = scaled(h);
  t.hasAlpha = pixels.hasAlpha;
  t.bgra.resize(std::size_t(t.width) * t.height * 4);
  std::vector<uint32_t> column(w);
  for (uint32_t x = 0; x < w; ++x) column[x] = static_cast<uint32_t>(uint64_t(x) * t.width / w);
  // Per thumbnail column of the current row: alpha-weighted blue, green, red,
  // the alpha's sum and the count of pixels.
  std::vector<uint64_t> sums(std::size_t(t.width) * 5);
  uint32_t y = 0;
  for (uint32_t ty = 0; ty < t.height; ++ty) {
    std::fill(sums.begin(), sums.end(), 0);
    // y runs on between bands, so each source row is summed once: ten rows into four end at 2, 5,
    // 7 and 10.
    const uint32_t yEnd = static_cast<uint32_t>(uint64_t(ty + 1) * h / t.height);
    for (; y < yEnd; ++y) {
      const uint8_t* row = pixels.bgra.data() + std::size_t(y) * w * 4;
      for (uint32_t x = 0; x < w; ++x) {
        const uint8_t* px = row + std::size_t(x) * 4;
        uint64_t* s = &sums[std::size_t(column[x]) * 5];
        const uint64_t alpha = px[3];
        // Weighting by alpha keeps the hidden colour of transparent pixels out of the average.
        s[0] += px[0] * alpha, s[1] += px[1] * alpha, s[2] += px[2] * alpha, s[3] += alpha, s[4] += 1;
      }
    }
    uint8_t* out = t.bgra.data() + std::size_t(ty) * t.width * 4;
    for (uint32_t tx = 0; tx < t.width; ++tx, out += 4) {
      const uint64_t* s = &sums[std::size_t(tx) * 5];
      // Colour is divided by the alpha sum, alpha by the pixel count: one opaque red and one clear
      // pixel give red 255 at alpha 128. Without any alpha the colour is 0.
      for (int c = 0; c < 3; ++c) out[c] = s[3] ? static_cast<uint8_t>((s[c] + s[3] / 2) / s[3]) : 0;
      out[3] = s[4] ? static_cast<uint8_t>((s[3] + s[4] / 2) / s[4]) : 0;
    }
  }
  return t;
}

}  // namespace archive
