// Clipboard access: CF_UNICODETEXT (with CF_TEXT beside it) written,
// CF_UNICODETEXT or CF_TEXT read, CF_HDROP read as a line of names.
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
  // Hands the block to the open clipboard; on success it is no longer ours.
  bool Give(unsigned format) {
    if (!plat::SetClipboardBlock(format, block_)) return false;
    block_ = nullptr;
    return true;
  }

 private:
  plat::GlobalHandle block_ = nullptr;
};

plat::GlobalHandle AvailableBlock(unsigned format) {
  return plat::ClipboardFormatAvailable(format) ? plat::ClipboardData(format) : nullptr;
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

// Replaces the clipboard's content with the blocks made ready, all or none:
// nothing is emptied unless every block is in hand.
bool ReplaceClipboard(OwnedBlock& wide, OwnedBlock* ansi) {
  const LibraryClipboard session;
  if (!session.open() || !plat::EmptyOpenClipboard()) return false;
  const bool done = wide.Give(CF_UNICODETEXT);
  if (ansi) ansi->Give(CF_TEXT);
  return done;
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

bool SetClipboardText(const char16_t* text) {
  if (!text) return false;
  const size_t length = TextLength(text);
  size_t bytes;
  OwnedBlock wide;
  if (!TextBlockSize(length, sizeof(char16_t), &bytes) || !wide.Fill(text, bytes)) return false;
  // The 8-bit form is a courtesy to 8-bit readers (the system would make it
  // on request); without memory for it the text still goes on alone.
  OwnedBlock ansi;
  char* converted = TextToAnsi(text);
  const bool haveAnsi = converted && ansi.Fill(converted, strlen(converted) + 1);
  free(converted);
  return ReplaceClipboard(wide, haveAnsi ? &ansi : nullptr);
}

bool SetClipboardAnsiText(const char* text) {
  if (!text) return false;
  OwnedBlock ansi;
  size_t bytes;
  if (!TextBlockSize(strlen(text), 1, &bytes) || !ansi.Fill(text, bytes)) return false;
  const LibraryClipboard session;
  if (!session.open() || !plat::EmptyOpenClipboard()) return false;
  return ansi.Give(CF_TEXT);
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

bool GetClipboardTextEitherForm(char16_t** wide, char** ansi) {
  *wide = nullptr;
  *ansi = nullptr;
  const LibraryClipboard session;
  if (!session.open()) return false;
  if (plat::ClipboardFormatAvailable(CF_UNICODETEXT)) return CopyOpenBlock(CF_UNICODETEXT, wide);
  return CopyOpenBlock(CF_TEXT, ansi);
}

char* GetClipboardAnsiCopy() {
  const LibraryClipboard session;
  if (!session.open()) return nullptr;
  char* copy = nullptr;
  CopyOpenBlock(CF_TEXT, &copy);
  return copy;
}

bool ClipboardHoldsPrivateContent() {
  const LibraryClipboard session;
  return session.open() && plat::ClipboardContentIsPrivate();
}

char16_t* GetClipboardFileNames() {
  const LibraryClipboard session;
  if (!session.open()) return nullptr;
  plat::GlobalHandle drop = AvailableBlock(CF_HDROP);
  const plat::LockedBlock<const unsigned char> lock(drop);
  return lock.get() ? JoinFileNames(drop) : nullptr;
}
