// The copy of the user's clipboard a command gives back, and the command's
// text offered on request until its paste has read it.
#include "hook/restore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hook/clipboard.h"
#include "hook/heap.h"
#include "hook/state.h"
#include "hook/text.h"
#include "hook/timing.h"
#include "platform/clipboard.h"
#include "platform/clipboard_session.h"
#include "platform/desktop.h"

namespace {

struct KeptFormat {
  unsigned format;
  void* data;  // library heap; null for an empty block
  size_t size;
};

// Per process, like the hook and the commands. At most one copy.
bool kept = false;
KeptFormat* keptFormats = nullptr;
size_t keptCount = 0;
uint32_t targetProcess = 0;
// The clipboard's sequence number after the command's own last change;
// meaningful once ownChange is set. Any other number means someone newer.
bool ownChange = false;
uint32_t expectedSequence = 0;
// The command's text, in global blocks made before the clipboard was
// emptied, handed over when its reader asks.
bool offered = false;
plat::GlobalHandle offeredWide = nullptr;
plat::GlobalHandle offeredAnsi = nullptr;
int openRounds = 0;

void FreeOffer() {
  if (offeredWide) plat::FreeGlobal(offeredWide);
  if (offeredAnsi) plat::FreeGlobal(offeredAnsi);
  offeredWide = offeredAnsi = nullptr;
  offered = false;
}

// Forgets the kept copy and the command's own change; what was offered is
// the caller's to free or to forget.
void ForgetKeptCopy() {
  for (size_t i = 0; i < keptCount; ++i) free(keptFormats[i].data);
  free(keptFormats);
  keptFormats = nullptr;
  keptCount = 0;
  kept = false;
  ownChange = false;
  openRounds = 0;
}

void Drop() {
  plat::CancelRunAfter();
  ForgetKeptCopy();
  FreeOffer();
}

// Formats whose data is a global memory block, which a copy of its bytes
// stands for exactly. GDI objects (CF_BITMAP, CF_ENHMETAFILE, the metafile
// picture, the palette, the display forms) are left out: the system makes
// CF_BITMAP again from CF_DIB, which is copied. Private and GDI-object
// ranges hold handles nobody describes.
bool CopyableFormat(unsigned format) {
  switch (format) {
    case 2:   // CF_BITMAP
    case 3:   // CF_METAFILEPICT
    case 9:   // CF_PALETTE
    case 14:  // CF_ENHMETAFILE
      return false;
    default:
      break;
  }
  if (format >= 0x80 && format <= 0x8F) return format == 0x81;  // CF_DSPTEXT is text in memory
  return format < 0x200 || format > 0x3FF;
}

// Copies every copyable format of the open clipboard; false (nothing kept)
// past the limit or without memory.
bool CopyOpenClipboard() {
  size_t capacity = 0, total = 0;
  for (unsigned format = plat::NextClipboardFormat(0); format != 0; format = plat::NextClipboardFormat(format)) {
    if (!CopyableFormat(format)) continue;
    // A delayed format's owner renders it now.
    plat::GlobalHandle block = plat::ClipboardData(format);
    if (!block) continue;
    const size_t size = plat::GlobalBlockSize(block);
    if (size > CLIPBOARD_COPY_LIMIT_BYTES - total) return false;
    void* data = nullptr;
    if (size > 0) {
      const plat::LockedBlock<const unsigned char> source(block);
      if (!source.get()) continue;  // a block that cannot be read cannot be copied
      data = HeapAllocate(size);
      if (data) memcpy(data, source.get(), size);
      if (!data) return false;
    }
    if (keptCount == capacity) {
      const size_t grown = capacity ? capacity * 2 : 8;
      auto* more = static_cast<KeptFormat*>(HeapAllocate(grown * sizeof(KeptFormat)));
      if (!more) {
        free(data);
        return false;
      }
      if (keptCount) memcpy(more, keptFormats, keptCount * sizeof(KeptFormat));
      free(keptFormats);
      keptFormats = more;
      capacity = grown;
    }
    keptFormats[keptCount++] = KeptFormat{format, data, size};
    total += size;
  }
  return true;
}

void RestoreWork();

// Puts the copy on the open clipboard in one session; the blocks it cannot
// make are left out rather than the rest.
void PutCopyBack() {
  plat::EmptyOpenClipboard();
  for (size_t i = 0; i < keptCount; ++i) {
    const KeptFormat& f = keptFormats[i];
    plat::GlobalHandle block = plat::BlockWithBytes(f.data, f.size);
    if (!block) continue;
    if (!plat::SetClipboardBlock(f.format, block)) plat::FreeGlobal(block);
  }
}

bool StillTheCommands() { return ownChange && plat::ClipboardSequenceNumber() == expectedSequence; }

void RestoreWork() {
  if (!kept) return;
  if (!StillTheCommands()) {
    Drop();
    return;
  }
  {
    const LibraryClipboard clipboard;
    if (!clipboard.open()) {
      // The paste's reader may still hold it open.
      if (++openRounds < RESTORE_OPEN_ROUNDS && plat::RunAfter(RESTORE_AFTER_READ_MS, RestoreWork)) return;
      Drop();
      return;
    }
    if (StillTheCommands()) PutCopyBack();
  }
  Drop();
}

// The system asks the library's window for the offered text on behalf of
// the program that has the clipboard open.
void Render(unsigned format) {
  if (!offered) return;
  plat::GlobalHandle* block = format == CF_UNICODETEXT ? &offeredWide : format == CF_TEXT ? &offeredAnsi : nullptr;
  if (!block || !*block) return;
  const plat::WindowHandle reader = plat::ClipboardOpenerWindow();
  // A reader that opened with no window cannot be told apart: it is taken
  // for the paste.
  const bool paste = !reader || plat::WindowProcessId(reader) == targetProcess;
  if (!paste) return;  // another program: no data, the text waits for the paste
  if (!plat::SetClipboardBlock(format, *block)) return;
  *block = nullptr;
  expectedSequence = plat::ClipboardSequenceNumber();
  openRounds = 0;
  plat::RunAfter(RESTORE_AFTER_READ_MS, RestoreWork);
}

// Replaces the clipboard with the text offered on request; false, with the
// clipboard as it was, when the blocks or the clipboard cannot be had.
bool Offer(const char16_t* wide, const char* ansi) {
  FreeOffer();
  size_t bytes;
  if (wide) {
    if (!TextBlockSize(TextLength(wide), sizeof(char16_t), &bytes) ||
        !(offeredWide = plat::BlockWithBytes(wide, bytes)))
      return false;
    // The 8-bit form is a courtesy, as in SetClipboardText.
    if (char* converted = TextToAnsi(wide)) {
      offeredAnsi = plat::BlockWithBytes(converted, strlen(converted) + 1);
      free(converted);
    }
  } else {
    if (!TextBlockSize(strlen(ansi), 1, &bytes) || !(offeredAnsi = plat::BlockWithBytes(ansi, bytes))) return false;
  }
  bool done;
  {
    const LibraryClipboard clipboard;
    if (!clipboard.open()) {
      FreeOffer();
      return false;
    }
    plat::SetClipboardRenderHandler(Render);
    done = plat::EmptyOpenClipboard();
    if (done) {
      // Delayed rendering: SetClipboardData with no block answers null either way.
      if (offeredWide) plat::SetClipboardBlock(CF_UNICODETEXT, nullptr);
      if (offeredAnsi) plat::SetClipboardBlock(CF_TEXT, nullptr);
    }
  }
  if (!done) {
    FreeOffer();
    return false;
  }
  offered = true;
  ownChange = true;
  expectedSequence = plat::ClipboardSequenceNumber();
  openRounds = 0;
  plat::RunAfter(RESTORE_WAIT_MS, RestoreWork);
  return true;
}

}  // namespace

void KeepClipboard(plat::WindowHandle target) {
  if (!clipboardRestore) return;
  targetProcess = plat::WindowProcessId(target);
  if (kept) {
    // An earlier command's copy is what the user had; the clipboard now
    // holds that command's text, which this command replaces.
    plat::RunAfter(PENDING_ACTION_LIFETIME_MS + RESTORE_WAIT_MS, RestoreWork);
    return;
  }
  bool copied;
  {
    const LibraryClipboard clipboard;
    if (!clipboard.open()) return;
    // Private content is never copied: the command leaves the clipboard as it
    // leaves it without restoring.
    copied = !ClipboardContentIsPrivate() && CopyOpenClipboard();
  }
  if (!copied) {
    Drop();
    return;
  }
  kept = true;
  ownChange = false;
  // The command may come to nothing (no selection, another window in
  // front): the copy is then given up, the clipboard never touched.
  plat::RunAfter(PENDING_ACTION_LIFETIME_MS + RESTORE_WAIT_MS, RestoreWork);
}

void NoteCommandChange() {
  if (!kept) return;
  ownChange = true;
  expectedSequence = plat::ClipboardSequenceNumber();
}

bool PutCommandText(const char16_t* text) {
  if (!text) return false;
  if (kept && Offer(text, nullptr)) return true;
  const bool done = SetClipboardText(text);
  if (kept) NoteCommandChange();
  return done;
}

bool PutCommandAnsiText(const char* text) {
  if (!text) return false;
  if (kept && Offer(nullptr, text)) return true;
  const bool done = SetClipboardAnsiText(text);
  if (kept) NoteCommandChange();
  return done;
}

void GiveClipboardBack() {
  if (!kept) return;
  plat::CancelRunAfter();
  openRounds = RESTORE_OPEN_ROUNDS;  // one patient open, no retries later
  RestoreWork();
}

bool ClipboardCopyKept() { return kept; }
bool CommandTextOffered() { return kept && offered; }

void ResetRestoreForTest() {
  ForgetKeptCopy();
  offered = false;
  offeredWide = offeredAnsi = nullptr;  // the simulated desktop's reset frees the blocks
}
