// The paste's two blocks of a kept picture.
#include "host/win32/picture_paste.h"

#include <windows.h>

namespace host {

std::vector<HookClipBlock> PicturePaste::Blocks() const {
  std::vector<HookClipBlock> blocks;
  blocks.push_back({CF_DIB, dib.data(), static_cast<unsigned long>(dib.size())});
  if (const UINT format = RegisterClipboardFormatW(L"PNG"))
    blocks.push_back({format, png.data(), static_cast<unsigned long>(png.size())});
  return blocks;
}

bool PicturePasteOf(PngCodec& codec, archive::Archive& archive, int64_t id, PicturePaste& paste, std::string& why) {
  paste = PicturePaste();
  archive::Image image;
  if (!archive.ReadImage(id, image)) {
    why = "the picture is no longer in the history";
    return false;
  }
  if (!DibForPaste(codec, image.png, paste.dib, why)) return false;
  paste.png = std::move(image.png);
  return true;
}

}  // namespace host
