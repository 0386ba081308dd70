// The one fill of a new global block, over the seam's memory calls: the same
// for the library and the host, on the real platform and on the simulated one.
#include "platform/clipboard_session.h"

#include <cstring>

namespace plat {

GlobalHandle BlockWithBytes(const void* data, size_t size) {
  GlobalHandle block = AllocGlobal(GMEM_MOVEABLE, size);
  // A zero-size block cannot be locked, and has nothing to fill.
  if (!block || size == 0) return block;
  {
    const LockedBlock<unsigned char> dest(block);
    if (dest.get()) {
      memcpy(dest.get(), data, size);
      return block;
    }
  }
  FreeGlobal(block);
  return nullptr;
}

}  // namespace plat
