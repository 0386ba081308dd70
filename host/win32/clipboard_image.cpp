// Choosing the picture's format among the open clipboard's and reading it
// without a second copy of a large block.
#include "host/win32/clipboard_image.h"

#include <windows.h>

#include <new>
#include <string_view>
#include <vector>

#include "host/archive/dib.h"
#include "platform/clipboard.h"
#include "platform/clipboard_session.h"

namespace host {

PictureRead ReadClipboardPicture(uint64_t limit, ClipboardPicture& picture, std::string& why) {
  picture = ClipboardPicture();
  const unsigned png = plat::RegisterClipboardFormatByName("PNG");
  std::vector<unsigned> formats;
  for (unsigned f = plat::NextClipboardFormat(0); f != 0 && formats.size() < 4096; f = plat::NextClipboardFormat(f))
    formats.push_back(f);
  const std::size_t owned = plat::OwnerFormatCount(formats.data(), formats.size());
  bool hasPng = false, hasDib = false, ownV5 = false;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    hasPng |= png != 0 && formats[i] == png;
    hasDib |= formats[i] == CF_DIB;
    ownV5 |= i < owned && formats[i] == CF_DIBV5;
  }
  if (!hasPng && !hasDib && !ownV5) return PictureRead::NONE;
  const unsigned format = hasPng ? png : ownV5 ? CF_DIBV5 : CF_DIB;
  const plat::LockedBlock<const char> block(plat::ClipboardData(format));
  if (!block.get()) {
    why = "the program that copied it gave no data";
    return PictureRead::BROKEN;
  }
  const std::string_view bytes(block.get(), block.size());
  if (hasPng) {
    picture.source = ImageSource::PNG;
    uint32_t w = 0, h = 0;
    uint64_t size = 0;
    if (!archive::PngHeaderSize(bytes, w, h)) {
      why = "its PNG has no header";
      return PictureRead::BROKEN;
    }
    if (!archive::PixelBytesWithin(w, h, limit, size)) {
      why = archive::TooLargeReason(w, h, limit);
      return PictureRead::TOO_LARGE;
    }
    try {
      picture.png.assign(bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
      why = "there is no memory for its PNG";
      return PictureRead::TOO_LARGE;
    }
    return PictureRead::READ;
  }
  switch (archive::ReadDib(bytes, limit, picture.pixels, why)) {
    case archive::ImageVerdict::OK: return PictureRead::READ;
    case archive::ImageVerdict::TOO_LARGE: return PictureRead::TOO_LARGE;
    case archive::ImageVerdict::BROKEN: break;
  }
  return PictureRead::BROKEN;
}

}  // namespace host
