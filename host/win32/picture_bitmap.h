// A kept picture as a window shows it (the history's list and preview): a
// device-independent bitmap of the picture shrunk to fit a box, never
// enlarged, its transparency laid over the window's background colour so
// that any control draws it as it is.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/archive/image_pixels.h"
#include "host/win32/owned.h"

namespace host {

// The size the picture takes in a box of `boxWidth` x `boxHeight`.
void FittedSize(uint32_t width, uint32_t height, uint32_t boxWidth, uint32_t boxHeight, uint32_t& w, uint32_t& h);

// Null when there are no pixels or no bitmap could be made.
UniqueBitmap PictureBitmap(const archive::Pixels& pixels, uint32_t boxWidth, uint32_t boxHeight, COLORREF background);

}  // namespace host
