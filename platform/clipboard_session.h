// Owners for the clipboard's open and a global block's lock, the one way a
// block is made from bytes, and the one test for content kept private: the same for the library and the host, on the
// real platform and on the simulated one, over the calls of
// platform/clipboard.h alone.
#pragma once
#include <cstddef>

#include "platform/clipboard.h"
#include "platform/handles.h"

namespace plat {

// The clipboard, open for this thread until the owner ends. The open is the
// one open-and-retry (OpenClipboardPatiently): other programs hold the
// clipboard for a moment after each change. While it is open, no other
// application can read or write the clipboard.
class ClipboardSession {
 public:
  // Whether the open also asks the content's owner for an answer, as it must
  // before anything that waits on the owner (OpenClipboardPatiently).
  enum class OwnerCheck { ASK, SKIP };
  explicit ClipboardSession(WindowHandle owner, OwnerCheck check = OwnerCheck::ASK)
      : open_(check == OwnerCheck::ASK ? OpenClipboardPatiently(owner) : OpenClipboardRetrying(owner)) {}
  ~ClipboardSession() {
    if (open_) CloseOpenClipboard();
  }
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;
  bool open() const { return open_; }

 private:
  bool open_ = false;
};

// A global memory block locked as `T`s while the owner lives; null get()
// when there is no block or it cannot be locked. size() counts whole `T`s,
// so a block's odd last byte is never read. A lock on a block the clipboard
// owns ends before the session it came from.
template <class T>
class LockedBlock {
 public:
  explicit LockedBlock(GlobalHandle block)
      : block_(block), data_(block ? static_cast<T*>(LockGlobal(block)) : nullptr) {}
  ~LockedBlock() {
    if (data_) UnlockGlobal(block_);
  }
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  T* get() const { return data_; }
  size_t size() const { return data_ ? GlobalBlockSize(block_) / sizeof(T) : 0; }

 private:
  GlobalHandle block_;
  T* data_;
};

// True when the application that put the content on the open clipboard asked
// for it to be kept out of clipboard history and away from clipboard monitors,
// as password managers do: "ExcludeClipboardContentFromMonitorProcessing" or
// "Clipboard Viewer Ignore" is present, or "CanIncludeInClipboardHistory"
// holds a DWORD 0. The one test of the library (which never copies, changes
// or stores such content) and the host (which never archives it).
bool ClipboardContentIsPrivate();

// A new movable block holding the `size` bytes of `data` (a zero-size block
// for 0), the caller's to hand over or free; null, with nothing left
// allocated, when it cannot be made or filled.
GlobalHandle BlockWithBytes(const void* data, size_t size);

}  // namespace plat
