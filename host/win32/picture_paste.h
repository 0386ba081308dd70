// A kept picture made ready for its paste: the CF_DIB block every program
// reads and the "PNG" block as it was kept, for the library's PasteBlocks.
// Decoding a large picture takes a while: made off the window's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/hook_exports.h"
#include "host/archive/archive.h"
#include "host/win32/image_codec.h"

namespace host {

struct PicturePaste {
  std::string dib;
  std::string png;
  // The blocks for PasteBlocks; they point into this object, which outlives
  // the call.
  std::vector<HookClipBlock> Blocks() const;
};

// The paste of the archive's item `id`; false (with `why`) when it is gone,
// is no picture, or does not decode.
bool PicturePasteOf(PngCodec& codec, archive::Archive& archive, int64_t id, PicturePaste& paste, std::string& why);

}  // namespace host
