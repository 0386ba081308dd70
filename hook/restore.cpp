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
#include "platform/input.h"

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
// The process of the window the latest command's hot key was pressed in.
uint32_t targetProcess = 0;
// The clipboard's sequence number after the command's own last change;
// meaningful once ownChange is set. Any other number means someone newer.
bool ownChange = false;
uint32_t expectedSequence = 0;
// The command's text, in global blocks made before the clipboard was
// emptied, handed over when its reader asks; the process of its paste.
bool offered = false;
plat::GlobalHandle offeredWide = nullptr;
plat::GlobalHandle offeredAnsi = nullptr;
uint32_t offerProcess = 0;
// When the restore is due: while a command waits for the cut or copy it
// asked for, not before its action's lifetime has run out; once the paste
// has read, RESTORE_QUIET_MS after its last read; else RESTORE_WAIT_MS
// after the command's own last change.
bool awaitingCommand = false;
uint32_t awaitingSince = 0;
bool pasteRead = false;
uint32_t lastSign = 0;
// The sequence number after the library's own latest change.
bool libraryChanged = false;
uint32_t librarySequence = 0;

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
  awaitingCommand = false;
  pasteRead = false;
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

// The library has just changed the clipboard itself.
void NoteLibraryChange() {
  libraryChanged = true;
  librarySequence = plat::ClipboardSequenceNumber();
}

// When the restore is due, from what is known now.
uint32_t RestoreDue() {
  if (awaitingCommand) return awaitingSince + PENDING_ACTION_LIFETIME_MS;
  return lastSign + (pasteRead ? RESTORE_QUIET_MS : RESTORE_WAIT_MS);
}

bool DueBy(uint32_t now) { return static_cast<int32_t>(RestoreDue() - now) <= 0; }

// Sets the one timer for that moment; RestoreWork looks again when it comes.
void ScheduleRestore() {
  const int32_t left = static_cast<int32_t>(RestoreDue() - plat::TickCount());
  plat::RunAfter(left > 0 ? static_cast<unsigned>(left) : 0, RestoreWork);
}

// Puts the copy back on the open clipboard if it is still the command's.
void PutBackIfStillTheCommands() {
  if (!StillTheCommands()) return;
  PutCopyBack();
  NoteLibraryChange();
}

void RestoreWork() {
  if (!kept) return;
  const uint32_t now = plat::TickCount();
  if (awaitingCommand) {
    if (!DueBy(now)) {
      ScheduleRestore();
      return;
    }
    // That command came to nothing; an earlier one's text may still wait.
    awaitingCommand = false;
  }
  if (!StillTheCommands()) {
    Drop();
    return;
  }
  if (!DueBy(now)) {
    ScheduleRestore();
    return;
  }
  // The paste's process has the clipboard open: it is still reading.
  const plat::WindowHandle opener = plat::ClipboardOpenerWindow();
  if (opener && offered && plat::WindowProcessId(opener) == offerProcess) {
    pasteRead = true;
    lastSign = now;
    ScheduleRestore();
    return;
  }
  // One try, not the patient open of a session: another program holding it
  // open is waited out from the message loop, as long as it holds it,
  // without keeping this thread.
  if (!plat::OpenClipboardOwnedBy(plat::LibraryWindow())) {
    if (!plat::RunAfter(RESTORE_RETRY_MS, RestoreWork)) Drop();
    return;
  }
  PutBackIfStillTheCommands();
  plat::CloseOpenClipboard();
  Drop();
}

// The system asks the library's window for the offered text on behalf of
// the program that has the clipboard open.
void Render(unsigned format) {
  if (!offered) return;
  plat::GlobalHandle* block = format == CF_UNICODETEXT ? &offeredWide : format == CF_TEXT ? &offeredAnsi : nullptr;
  if (!block || !*block) return;
  const plat::WindowHandle reader = plat::ClipboardOpenerWindow();
  // Another program's window: no data, the text waits for the paste. A
  // reader with no window may be the paste itself: it gets the text, but
  // its read does not tell that the paste has been taken.
  if (reader && plat::WindowProcessId(reader) != offerProcess) return;
  if (!plat::SetClipboardBlock(format, *block)) return;
  *block = nullptr;
  expectedSequence = plat::ClipboardSequenceNumber();
  NoteLibraryChange();
  if (!reader) return;
  pasteRead = true;
  lastSign = plat::TickCount();
  ScheduleRestore();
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
  offerProcess = targetProcess;
  ownChange = true;
  expectedSequence = plat::ClipboardSequenceNumber();
  NoteLibraryChange();
  awaitingCommand = false;
  pasteRead = false;
  lastSign = plat::TickCount();
  ScheduleRestore();
  return true;
}

// The command whose hot key was just pressed waits for its cut or copy:
// nothing goes back meanwhile.
void AwaitCommand() {
  awaitingCommand = true;
  awaitingSince = plat::TickCount();
  ScheduleRestore();
}

}  // namespace

void KeepClipboard(plat::WindowHandle target) {
  if (!clipboardRestore) return;
  targetProcess = plat::WindowProcessId(target);
  if (kept) {
    // An earlier command's copy is what the user had; it goes back after
    // this command's paste. The clipboard now holds that command's text,
    // which its paste may still be reading.
    AwaitCommand();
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
  AwaitCommand();
}

void NoteCommandChange() {
  if (!kept) return;
  ownChange = true;
  expectedSequence = plat::ClipboardSequenceNumber();
  // The application's change replaced whatever an earlier command offered.
  FreeOffer();
  awaitingCommand = false;
  pasteRead = false;
  lastSign = plat::TickCount();
  ScheduleRestore();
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
  {
    // One patient open, no retries later.
    const LibraryClipboard clipboard;
    if (clipboard.open()) PutBackIfStillTheCommands();
  }
  Drop();
}

bool ClipboardChangeIsLibrarys() { return libraryChanged && plat::ClipboardSequenceNumber() == librarySequence; }

bool ClipboardCopyKept() { return kept; }
bool CommandTextOffered() { return kept && offered; }

void ResetRestoreForTest() {
  ForgetKeptCopy();
  offered = false;
  offeredWide = offeredAnsi = nullptr;  // the simulated desktop's reset frees the blocks
  libraryChanged = false;
}
