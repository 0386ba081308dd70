// Clipboard access: CF_UNICODETEXT (with CF_TEXT beside it) or any blocks written,
// CF_UNICODETEXT or CF_TEXT read with any text-like blocks beside it, CF_HDROP
// read as a line of names.
#include "hook/clipboard.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hook/heap.h"
#include "hook/text.h"
#include "platform/clipboard.h"
#include "platform/input.h"

namespace {

// A block of our own until the clipboard takes it; freed if it never does.
class OwnedBlock {
 public:
  OwnedBlock() = default;
  ~OwnedBlock() {
    if (block_) plat::FreeGlobal(block_);
  }
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;

  // A block holding `bytes` bytes of `data`; false when it cannot be had.
  bool Fill(const void* data, size_t bytes) {
    block_ = plat::BlockWithBytes(data, bytes);
    return block_ != nullptr;
  }
  // Takes over `block` (which may be null).
  void Take(plat::GlobalHandle block) { block_ = block; }
  // Hands the block to the open clipboard; on success it is no longer ours.
  bool Give(unsigned format) {
    if (!block_ || !plat::SetClipboardBlock(format, block_)) return false;
    block_ = nullptr;
    return true;
  }

 private:
  plat::GlobalHandle block_ = nullptr;
};

plat::GlobalHandle AvailableBlock(unsigned format) {
  return plat::ClipboardFormatAvailable(format) ? plat::ClipboardData(format) : nullptr;
}

bool FormatPresent(const char* name) {
  const unsigned format = plat::RegisterClipboardFormatByName(name);
  return format != 0 && plat::ClipboardFormatAvailable(format);
}

// The characters of a text block of `units` whole units up to its first
// NUL. Another application may hand over a block without one: its end is
// then the end of the text (for UTF-16, its last whole unit).
template <typename Char>
size_t BlockTextLength(const Char* text, size_t units) {
  for (size_t i = 0; i < units; ++i)
    if (text[i] == 0) return i;
  return units;
}

size_t BlockTextLength(const char* text, size_t units) {
  const void* nul = memchr(text, '\0', units);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : units;
}

// A heap copy of the open clipboard's text block of `format`; false when
// there is no block or it cannot be locked.
template <typename Char>
bool CopyOpenBlock(unsigned format, Char** copy) {
  *copy = nullptr;
  plat::GlobalHandle block = AvailableBlock(format);
  const plat::LockedBlock<const Char> lock(block);
  if (!lock.get()) return false;
  const Char* text = lock.get();
  const size_t length = BlockTextLength(text, lock.size());
  size_t bytes;
  if (!TextBlockSize(length, sizeof(Char), &bytes)) return true;
  Char* out = static_cast<Char*>(HeapAllocate(bytes));
  if (out) {
    memcpy(out, text, length * sizeof(Char));
    out[length] = 0;
  }
  *copy = out;
  return true;
}

// The bytes of the open clipboard's block of `format` up to its first NUL,
// copied into `*copy` (null when there is no block, it is larger than
// RICH_TEXT_LIMIT_BYTES, or memory ran out).
void CopyOpenFormatBytes(unsigned format, RichBytes* copy) {
  *copy = RichBytes{nullptr, 0};
  plat::GlobalHandle block = AvailableBlock(format);
  const plat::LockedBlock<const char> lock(block);
  if (!lock.get()) return;
  const size_t size = BlockTextLength(lock.get(), lock.size());
  if (size > RICH_TEXT_LIMIT_BYTES) return;
  auto* bytes = static_cast<char*>(HeapAllocate(size + 1));
  if (!bytes) return;
  memcpy(bytes, lock.get(), size);
  bytes[size] = '\0';
  *copy = RichBytes{bytes, size};
}

// The names of a file list joined by commas, measured first and then filled
// into one block of the final size.
char16_t* JoinFileNames(plat::GlobalHandle drop) {
  const uint32_t count = plat::QueryDropFile(drop, plat::DROP_FILE_COUNT, nullptr, 0);
  size_t length = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t name = plat::QueryDropFile(drop, i, nullptr, 0);
    if (__builtin_add_overflow(length, name + (i > 0 ? 1 : 0), &length)) return nullptr;
  }
  size_t bytes;
  if (length == 0 || !TextBlockSize(length, sizeof(char16_t), &bytes)) return nullptr;
  auto* list = static_cast<char16_t*>(HeapAllocate(bytes));
  if (!list) return nullptr;
  size_t end = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) list[end++] = u',';
    // The room left, with the NUL: a name that grew since it was measured
    // is cut rather than written past the block.
    end += plat::QueryDropFile(drop, i, list + end, static_cast<uint32_t>(length + 1 - end));
  }
  list[end] = u'\0';
  return list;
}

}  // namespace

plat::GlobalHandle AnsiFormOfBlocks(const HookClipBlock* blocks, size_t count) {
  const HookClipBlock* wide = nullptr;
  for (size_t i = 0; i < count; ++i) {
    if (blocks[i].format == CF_TEXT) return nullptr;
    if (blocks[i].format == CF_UNICODETEXT) wide = &blocks[i];
  }
  if (!wide || !wide->data) return nullptr;
  // The block's text up to its first NUL; a block without one is copied
  // with one for the conversion.
  const auto* units = static_cast<const char16_t*>(wide->data);
  const size_t length = BlockTextLength(units, wide->size / sizeof(char16_t));
  char16_t* terminated = nullptr;
  if (length == wide->size / sizeof(char16_t)) {
    size_t bytes;
    if (!TextBlockSize(length, sizeof(char16_t), &bytes) ||
        !(terminated = static_cast<char16_t*>(HeapAllocate(bytes))))
      return nullptr;
    memcpy(terminated, units, length * sizeof(char16_t));
    terminated[length] = 0;
  }
  char* converted = TextToAnsi(terminated ? terminated : units);
  free(terminated);
  plat::GlobalHandle block = converted ? plat::BlockWithBytes(converted, strlen(converted) + 1) : nullptr;
  free(converted);
  return block;
}

bool SetClipboardBlocks(const HookClipBlock* blocks, size_t count) {
  if (!blocks || count == 0 || count > size_t(HOOK_PASTE_BLOCKS_MAX)) return false;
  OwnedBlock made[HOOK_PASTE_BLOCKS_MAX];
  for (size_t i = 0; i < count; ++i)
    if ((blocks[i].size > 0 && !blocks[i].data) || !made[i].Fill(blocks[i].data, blocks[i].size)) return false;
  // The 8-bit form is a courtesy to 8-bit readers (the system would make it
  // on request); without memory for it the content still goes on alone.
  OwnedBlock ansi;
  ansi.Take(AnsiFormOfBlocks(blocks, count));
  const LibraryClipboard session;
  if (!session.open() || !plat::EmptyOpenClipboard()) return false;
  bool done = true;
  for (size_t i = 0; i < count; ++i) done = made[i].Give(blocks[i].format) && done;
  ansi.Give(CF_TEXT);
  return done;
}

bool SetClipboardText(const char16_t* text) {
  if (!text) return false;
  size_t bytes;
  if (!TextBlockSize(TextLength(text), sizeof(char16_t), &bytes)) return false;
  const HookClipBlock block{CF_UNICODETEXT, text, static_cast<unsigned long>(bytes)};
  return SetClipboardBlocks(&block, 1);
}

bool SetClipboardAnsiText(const char* text) {
  if (!text) return false;
  size_t bytes;
  if (!TextBlockSize(strlen(text), 1, &bytes)) return false;
  const HookClipBlock block{CF_TEXT, text, static_cast<unsigned long>(bytes)};
  return SetClipboardBlocks(&block, 1);
}

bool CopyOpenClipboardText(char16_t** copy) {
  if (plat::ClipboardFormatAvailable(CF_UNICODETEXT)) return CopyOpenBlock(CF_UNICODETEXT, copy);
  char* ansi = nullptr;
  *copy = nullptr;
  if (!CopyOpenBlock(CF_TEXT, &ansi)) return false;
  *copy = AnsiToText(ansi);
  free(ansi);
  return true;
}

char16_t* GetClipboardTextCopy() {
  const LibraryClipboard session;
  if (!session.open()) return nullptr;
  char16_t* copy = nullptr;
  CopyOpenClipboardText(&copy);
  return copy;
}

void FreeFormatBlocks(FormatBlock* blocks, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    free(blocks[i].bytes.data);
    blocks[i].bytes = RichBytes{nullptr, 0};
  }
}

bool GetClipboardTextEitherForm(char16_t** wide, char** ansi, FormatBlock* extras, size_t count) {
  *wide = nullptr;
  *ansi = nullptr;
  for (size_t i = 0; i < count; ++i) extras[i].bytes = RichBytes{nullptr, 0};
  const LibraryClipboard session;
  if (!session.open()) return false;
  const bool text = plat::ClipboardFormatAvailable(CF_UNICODETEXT) ? CopyOpenBlock(CF_UNICODETEXT, wide)
                                                                   : CopyOpenBlock(CF_TEXT, ansi);
  if (!text) return false;
  for (size_t i = 0; i < count; ++i)
    if (extras[i].format != 0) CopyOpenFormatBytes(extras[i].format, &extras[i].bytes);
  return true;
}

char* GetClipboardAnsiCopy() {
  const LibraryClipboard session;
  if (!session.open()) return nullptr;
  char* copy = nullptr;
  CopyOpenBlock(CF_TEXT, &copy);
  return copy;
}

bool ClipboardContentIsPrivate() {
  if (FormatPresent("ExcludeClipboardContentFromMonitorProcessing") || FormatPresent("Clipboard Viewer Ignore"))
    return true;
  const unsigned history = plat::RegisterClipboardFormatByName("CanIncludeInClipboardHistory");
  if (history == 0) return false;
  plat::GlobalHandle block = AvailableBlock(history);
  const plat::LockedBlock<const unsigned char> lock(block);
  uint32_t allowed;
  if (!lock.get() || lock.size() < sizeof allowed) return false;
  memcpy(&allowed, lock.get(), sizeof allowed);
  return allowed == 0;
}

bool ClipboardHoldsPrivateContent() {
  const LibraryClipboard session;
  return session.open() && ClipboardContentIsPrivate();
}

char16_t* GetClipboardFileNames() {
  const LibraryClipboard session;
  if (!session.open()) return nullptr;
  plat::GlobalHandle drop = AvailableBlock(CF_HDROP);
  const plat::LockedBlock<const unsigned char> lock(drop);
  return lock.get() ? JoinFileNames(drop) : nullptr;
}
