// The bitmap reader on any bytes: it refuses with a reason or gives pixels
// of exactly the size its header names within the limit, never reads past
// the block nor allocates past the limit (the sanitizers watch); what it
// gives, written as the paste's block and read again, is the same picture,
// and its thumbnail is within the thumbnail's size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/archive/dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr uint64_t LIMIT = 4u << 20;
  const std::string block(reinterpret_cast<const char*>(data), size);
  archive::Pixels pixels;
  std::string why;
  const archive::ImageVerdict verdict = archive::ReadDib(block, LIMIT, pixels, why);
  if (verdict != archive::ImageVerdict::OK) {
    if (why.empty() || !pixels.bgra.empty()) abort();
    return 0;
  }
  if (pixels.width == 0 || pixels.height == 0 || pixels.bgra.size() > LIMIT ||
      pixels.bgra.size() != std::size_t(pixels.width) * pixels.height * 4)
    abort();
  archive::Pixels again;
  if (archive::ReadDib(archive::DibFromPixels(pixels), LIMIT, again, why) != archive::ImageVerdict::OK ||
      again.bgra != pixels.bgra || again.hasAlpha != pixels.hasAlpha)
    abort();
  const archive::Pixels thumb = archive::Thumbnail(pixels);
  const uint32_t longer = std::max(pixels.width, pixels.height);
  if (std::max(thumb.width, thumb.height) != std::min(longer, archive::THUMBNAIL_SIDE) ||
      thumb.bgra.size() != std::size_t(thumb.width) * thumb.height * 4)
    abort();
  if (archive::PixelDigest(again) != archive::PixelDigest(pixels)) abort();
  return 0;
}
