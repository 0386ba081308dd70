// The one fill of a new global block and the test for private content, over
// the seam's calls: the same for the library and the host, on the real
// platform and on the simulated one.
#include "platform/clipboard_session.h"

#include <cstdint>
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

namespace {

bool FormatPresent(const char* name) {
  const unsigned format = RegisterClipboardFormatByName(name);
  return format != 0 && ClipboardFormatAvailable(format);
}

}  // namespace

bool ClipboardContentIsPrivate() {
  if (FormatPresent("ExcludeClipboardContentFromMonitorProcessing") || FormatPresent("Clipboard Viewer Ignore"))
    return true;
  const unsigned history = RegisterClipboardFormatByName("CanIncludeInClipboardHistory");
  if (history == 0 || !ClipboardFormatAvailable(history)) return false;
  const LockedBlock<const unsigned char> lock(ClipboardData(history));
  uint32_t allowed;
  if (!lock.get() || lock.size() < sizeof allowed) return false;
  memcpy(&allowed, lock.get(), sizeof allowed);
  return allowed == 0;
}

}  // namespace plat
