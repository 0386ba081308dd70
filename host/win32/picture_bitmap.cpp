// The picture shrunk by the archive's averaging and laid over the
// background, into a top-down 32-bit DIB section.
#include "host/win32/picture_bitmap.h"

#include <algorithm>
#include <cstring>

namespace host {

void FittedSize(uint32_t width, uint32_t height, uint32_t boxWidth, uint32_t boxHeight, uint32_t& w, uint32_t& h) {
  w = width, h = height;
  if (width == 0 || height == 0 || boxWidth == 0 || boxHeight == 0) {
    w = h = 0;
    return;
  }
  if (width <= boxWidth && height <= boxHeight) return;
  // The smaller of the two scales, in exact integer arithmetic.
  if (uint64_t(width) * boxHeight >= uint64_t(height) * boxWidth) {
    w = boxWidth;
    h = static_cast<uint32_t>(std::max<uint64_t>(1, (uint64_t(height) * boxWidth + width / 2) / width));
  } else {
    h = boxHeight;
    w = static_cast<uint32_t>(std::max<uint64_t>(1, (uint64_t(width) * boxHeight + height / 2) / height));
  }
}

UniqueBitmap PictureBitmap(const archive::Pixels& pixels, uint32_t boxWidth, uint32_t boxHeight, COLORREF background) {
  uint32_t w = 0, h = 0;
  FittedSize(pixels.width, pixels.height, boxWidth, boxHeight, w, h);
  if (w == 0 || pixels.bgra.size() != std::size_t(pixels.width) * pixels.height * 4) return UniqueBitmap();
  const archive::Pixels fitted = w == pixels.width && h == pixels.height ? pixels : archive::Thumbnail(pixels, std::max(w, h));
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(fitted.width);
  info.bmiHeader.biHeight = -static_cast<LONG>(fitted.height);  // top-down, as the pixels are
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  UniqueBitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return UniqueBitmap();
  const uint8_t back[3] = {GetBValue(background), GetGValue(background), GetRValue(background)};
  uint8_t* out = static_cast<uint8_t*>(bits);
  for (std::size_t i = 0; i < fitted.bgra.size(); i += 4) {
    const unsigned a = fitted.bgra[i + 3];
    for (int c = 0; c < 3; ++c) out[i + c] = static_cast<uint8_t>((fitted.bgra[i + c] * a + back[c] * (255 - a) + 127) / 255);
    out[i + 3] = 0xFF;
  }
  GdiFlush();
  return bitmap;
}

}  // namespace host
