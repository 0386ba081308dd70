// Device-independent bitmap blocks as the clipboard carries them (CF_DIB,
// CF_DIBV5: a header, its colour masks, its palette, then the rows), read
// into Pixels safely whatever the bytes, and the CF_DIB block a paste offers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/archive/image_pixels.h"

namespace archive {

// Reads a BITMAPINFOHEADER, BITMAPV4HEADER or BITMAPV5HEADER block (also the
// V2 and V3 sizes) of 1, 4, 8, 16, 24 or 32 bits a pixel, BI_RGB or
// BI_BITFIELDS, bottom-up or top-down. A compressed block, or one whose
// sizes do not add up (a palette larger than its bit count allows, masks
// that overlap or have holes, a declared image size that disagrees with its
// rows or the block, a pixel naming a colour its palette lacks) is BROKEN;
// one whose pixels would take more than `limit` bytes is TOO_LARGE, told
// before anything is allocated. `why` says which, for the log.
//
// A 32-bit pixel's fourth byte is its alpha when any pixel's is not zero
// (the alpha is then kept byte for byte); when every one is zero the picture
// is opaque, as programs that leave that byte unused mean it.
ImageVerdict ReadDib(std::string_view block, uint64_t limit, Pixels& pixels, std::string& why);

// A bottom-up BITMAPINFOHEADER block of the picture: 32 bits a pixel with
// its alpha when it has one, otherwise 24.
std::string DibFromPixels(const Pixels& pixels);

}  // namespace archive
