// The picture a clipboard change carries, read while the clipboard is open
// (on the history feed's worker): the one block that holds it best, a bitmap
// decoded straight from the clipboard's memory, a PNG copied after its
// header showed it within the limit.
#pragma once

#include <cstdint>
#include <string>

#include "host/archive/image_pixels.h"
#include "host/win32/image_codec.h"

namespace host {

struct ClipboardPicture {
  ImageSource source = ImageSource::DIB;
  archive::Pixels pixels;  // DIB: the picture
  std::string png;         // PNG: the block as it was
};

// What the open clipboard gave: no picture at all, a picture, or one not
// kept (too large or broken, `why` says).
enum class PictureRead { NONE, READ, TOO_LARGE, BROKEN };

// "PNG" when it is there (lossless, its alpha as the program meant it);
// else CF_DIBV5 when its owner put one there (its masks say where its alpha
// is); else CF_DIB, also the one the system makes from a CF_BITMAP.
PictureRead ReadClipboardPicture(uint64_t limit, ClipboardPicture& picture, std::string& why);

}  // namespace host
