// Pictures to PNG and back through the Windows Imaging Component, and the
// archive's image made from what a clipboard carried (a bitmap block or a
// PNG). Slow for a large picture: the host runs it off its window's thread.
#pragma once

#include <windows.h>
#include <wincodec.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "host/archive/archive.h"
#include "host/archive/image_pixels.h"
#include "host/win32/owned.h"

namespace host {

// One codec per thread that uses it; that thread has COM set up (a
// ComApartment) for the codec's life.
class PngCodec {
 public:
  PngCodec();
  // False when the imaging component could not be made: nothing encodes.
  bool ok() const { return factory_ != nullptr; }

  // Exactly the pixels: 8-bit RGBA when the picture has alpha (straight, as
  // PNG keeps it), else 8-bit RGB.
  bool Encode(const archive::Pixels& pixels, std::string& png, std::string& why);
  // Any PNG into the pixel form; its size is checked against `limit` before
  // the pixels are made. A picture whose format carries alpha has alpha.
  archive::ImageVerdict Decode(std::string_view png, uint64_t limit, archive::Pixels& pixels, std::string& why);

 private:
  ComPtr<IWICImagingFactory> factory_;
};

// What the clipboard held a picture as.
enum class ImageSource { DIB, PNG };

// The archive's image of a picture: its PNG (`png` when the picture came as
// one, kept byte for byte; else encoded), the digest of its pixels and its
// thumbnail.
bool ImageFromPixels(PngCodec& codec, const archive::Pixels& pixels, std::string png, archive::Image& image,
                     std::string& why);

// The archive's image of a clipboard block: a bitmap block read and encoded,
// a PNG block kept byte for byte (after it decoded, within the limit); the
// digest of its pixels and its thumbnail with it.
archive::ImageVerdict ImageFromBlock(PngCodec& codec, ImageSource source, std::string_view block, uint64_t limit,
                                     archive::Image& image, std::string& why);

// The CF_DIB block that pastes a kept picture (its "PNG" block is the PNG
// itself).
bool DibForPaste(PngCodec& codec, std::string_view png, std::string& dib, std::string& why);

}  // namespace host
