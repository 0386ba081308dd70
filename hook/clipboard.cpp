// Clipboard access: CF_TEXT written and read, CF_HDROP read and turned into
// a line of names.
#include "hook/clipboard.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hook/heap.h"
#include "platform/clipboard.h"

namespace {

// Open for one call and closed on every way out: while it is open, no other
// application can read or write the clipboard.
class ClipboardSession {
 public:
  ClipboardSession() : open_(plat::OpenClipboardUnowned()) {}
  ~ClipboardSession() {
    if (open_) plat::CloseOpenClipboard();
  }
  ClipboardSession(const ClipboardSession&) = delete;
  ClipboardSession& operator=(const ClipboardSession&) = delete;
  explicit operator bool() const { return open_; }

 private:
  bool open_;
};

// A lock on a block that the clipboard owns; released before the session
// that the block came from closes.
class BlockLock {
 public:
  explicit BlockLock(plat::GlobalHandle block)
      : block_(block), data_(block ? plat::LockGlobal(block) : nullptr) {}
  ~BlockLock() {
    if (data_) plat::UnlockGlobal(block_);
  }
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  explicit operator bool() const { return data_ != nullptr; }
  const char* bytes() const { return static_cast<const char*>(data_); }

 private:
  plat::GlobalHandle block_;
  void* data_;
};

// Sizes that come from outside the library; a sum that does not fit counts
// as memory that cannot be had.
template <typename T>
bool CheckedAdd(T a, T b, T* sum) {
  return !__builtin_add_overflow(a, b, sum);
}

plat::GlobalHandle AvailableBlock(unsigned format) {
  return plat::ClipboardFormatAvailable(format) ? plat::ClipboardData(format) : nullptr;
}

bool FormatPresent(const char* name) {
  const unsigned format = plat::RegisterClipboardFormatByName(name);
  return format != 0 && plat::ClipboardFormatAvailable(format);
}

// A file list's names, joined by commas. Each appended name gets a list
// allocated anew at its exact size; `length` saves measuring the list again.
struct NameList {
  char* text = nullptr;
  size_t length = 0;
};

void AppendName(NameList& list, const char* name, size_t nameLength) {
  size_t length = nameLength;
  if (list.text && !(CheckedAdd(list.length, nameLength, &length) && CheckedAdd(length, size_t{1}, &length)))
    return;
  size_t bytes;
  if (!CheckedAdd(length, size_t{1}, &bytes)) return;
  char* grown = static_cast<char*>(HeapAllocate(bytes));
  if (!grown) return;
  char* end = grown;
  if (list.text) {
    memcpy(end, list.text, list.length);
    end += list.length;
    *end++ = ',';
  }
  memcpy(end, name, nameLength);
  end[nameLength] = '\0';
  free(list.text);
  list.text = grown;
  list.length = length;
}

// Fetches name `index` of the file list and appends it; a name for which
// memory cannot be had is left out.
void AppendFileName(plat::GlobalHandle drop, uint32_t index, NameList& list) {
  const uint32_t nameLength = plat::QueryDropFile(drop, index, nullptr, 0);
  uint32_t bufferSize;
  if (!CheckedAdd(nameLength, uint32_t{1}, &bufferSize)) return;
  char* name = static_cast<char*>(HeapAllocate(bufferSize));
  if (!name) return;
  // The query writes nothing when it fails; the NULs keep the name bounded
  // whatever it wrote.
  name[0] = '\0';
  name[nameLength] = '\0';
  plat::QueryDropFile(drop, index, name, bufferSize);
  AppendName(list, name, strlen(name));
  free(name);
}

}  // namespace

void SetClipboardText(const char* text) {
  if (!text) return;
  const size_t length = strlen(text);
  ClipboardSession session;
  if (!session) return;
  plat::EmptyOpenClipboard();
  size_t bytes;
  if (!CheckedAdd(length, size_t{1}, &bytes)) return;
  plat::GlobalHandle block = plat::AllocGlobal(GMEM_MOVEABLE, bytes);
  if (!block) return;
  char* dest = static_cast<char*>(plat::LockGlobal(block));
  if (!dest) {
    plat::FreeGlobal(block);
    return;
  }
  memcpy(dest, text, length);
  dest[length] = '\0';
  plat::UnlockGlobal(block);
  // A refused block is still ours, and nothing else would ever free it.
  if (!plat::SetClipboardBlock(CF_TEXT, block)) plat::FreeGlobal(block);
}

char* GetClipboardTextCopy() {
  ClipboardSession session;
  if (!session) return nullptr;
  char* copy = nullptr;
  CopyOpenClipboardText(&copy);
  return copy;
}

bool CopyOpenClipboardText(char** copy) {
  *copy = nullptr;
  plat::GlobalHandle block = AvailableBlock(CF_TEXT);
  BlockLock lock(block);
  if (!lock) return false;
  // Another application may hand over a block without a NUL: its end is the
  // end of the text.
  const size_t size = plat::GlobalBlockSize(block);
  const char* text = lock.bytes();
  const void* nul = memchr(text, '\0', size);
  const size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
  size_t bytes;
  if (!CheckedAdd(length, size_t{1}, &bytes)) return true;
  char* out = static_cast<char*>(HeapAllocate(bytes));
  if (out) {
    memcpy(out, text, length);
    out[length] = '\0';
  }
  *copy = out;
  return true;
}

bool ClipboardContentIsPrivate() {
  if (FormatPresent("ExcludeClipboardContentFromMonitorProcessing") || FormatPresent("Clipboard Viewer Ignore"))
    return true;
  const unsigned history = plat::RegisterClipboardFormatByName("CanIncludeInClipboardHistory");
  if (history == 0) return false;
  plat::GlobalHandle block = AvailableBlock(history);
  BlockLock lock(block);
  uint32_t allowed;
  if (!lock || plat::GlobalBlockSize(block) < sizeof allowed) return false;
  memcpy(&allowed, lock.bytes(), sizeof allowed);
  return allowed == 0;
}

bool FileListToText() {
  NameList list;
  {
    ClipboardSession session;
    if (!session) return false;
    plat::GlobalHandle drop = AvailableBlock(CF_HDROP);
    BlockLock lock(drop);
    if (lock) {
      const uint32_t count = plat::QueryDropFile(drop, plat::DROP_FILE_COUNT, nullptr, 0);
      for (uint32_t i = 0; i < count; ++i) AppendFileName(drop, i, list);
    }
  }
  // The list is put on the clipboard in a session of its own: sessions never
  // nest. An empty text would only replace the files with nothing.
  const bool done = list.text != nullptr && list.length > 0;
  if (done) SetClipboardText(list.text);
  free(list.text);
  return done;
}
