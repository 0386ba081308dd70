// One picture in one pixel form, whatever it came in as: 32-bit BGRA rows,
// top row first, no padding, alpha straight (never premultiplied). Also the
// per-image limit on decoded pixels, the digest that tells the same picture
// copied again, and the thumbnail made once for the history's list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archive {

// ArchiveMaxImageMB: a picture whose decoded pixels take more is not kept.
constexpr int64_t ARCHIVE_MAX_IMAGE_MB_DEFAULT = 32;
// The thumbnail's longer side, in pixels.
constexpr uint32_t THUMBNAIL_SIDE = 96;

struct Pixels {
  uint32_t width = 0;
  uint32_t height = 0;
  // The alpha bytes carry the picture's transparency. When false every alpha
  // byte is 0xFF: the picture is opaque.
  bool hasAlpha = false;
  std::vector<uint8_t> bgra;  // width * height * 4 bytes
};

// Why a picture is not kept: too many pixels for the limit, or bytes that do
// not make a picture (sizes that do not add up, a header that lies).
enum class ImageVerdict { OK, TOO_LARGE, BROKEN };

// ArchiveMaxImageMB as bytes of decoded pixels; zero or less is the default.
uint64_t ImageLimitBytes(int64_t maxMB);
// width * height * 4 when that fits in `limit`; false (and nothing to
// allocate) when it does not, or when it overflows.
bool PixelBytesWithin(uint64_t width, uint64_t height, uint64_t limit, uint64_t& bytes);

// What the log says of a picture past the limit.
std::string TooLargeReason(uint64_t width, uint64_t height, uint64_t limit);

// The size a PNG's header (its first chunk, IHDR) gives; false when the
// bytes do not start as a PNG does. Read before any decoder sees the bytes:
// some decoders make every pixel as soon as they open a picture.
bool PngHeaderSize(std::string_view png, uint32_t& width, uint32_t& height);

// 32 hexadecimal digits over the size and every pixel: the same picture gives
// the same digest whichever format it was copied in.
std::string PixelDigest(const Pixels& pixels);

// The picture shrunk so that its longer side is at most `side` pixels, each
// pixel the average of those it covers (weighted by their alpha); a picture
// that small already is returned as it is.
Pixels Thumbnail(const Pixels& pixels, uint32_t side = THUMBNAIL_SIDE);

}  // namespace archive
