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
#include "platform/worker.h"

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
// The command's content (its text, or the blocks the host gave), in global
// blocks made before the clipboard was emptied, each handed over when its
// reader asks; the process of its paste.
struct OfferedBlock {
  unsigned format;
  plat::GlobalHandle block;  // null once handed over
};
bool offered = false;
OfferedBlock offeredBlocks[HOOK_PASTE_BLOCKS_MAX + 1];  // with the ANSI form of a text
size_t offeredCount = 0;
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
  for (size_t i = 0; i < offeredCount; ++i)
    if (offeredBlocks[i].block) plat::FreeGlobal(offeredBlocks[i].block);
  offeredCount = 0;
  offered = false;
}

// The offered block of `format` not yet handed over; null when none.
plat::GlobalHandle* OfferedBlockOf(unsigned format) {
  for (size_t i = 0; i < offeredCount; ++i)
    if (offeredBlocks[i].format == format) return offeredBlocks[i].block ? &offeredBlocks[i].block : nullptr;
  return nullptr;
}

void FreeFormats(KeptFormat* formats, size_t count) {
  for (size_t i = 0; i < count; ++i) free(formats[i].data);
  free(formats);
}

// Forgets the kept copy and the command's own change; what was offered is
// the caller's to free or to forget.
void ForgetKeptCopy() {
  FreeFormats(keptFormats, keptCount);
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

// The copy as a worker thread takes it (TakeCopy): everything it uses
// travels with it, in the library heap, so that a worker the command
// stopped waiting for touches nothing of the library's when it ends.
struct CopyJob {
  enum Outcome { NOT_OPENED, NOT_COPIED, COPIED } outcome;
  KeptFormat* formats;
  size_t count;
};

// Makes room for one more item at `count` in a heap array that doubles as
// it fills; false without memory, the array as it was.
template <typename Item>
bool MakeRoom(Item*& items, size_t count, size_t& capacity) {
  if (count < capacity) return true;
  const size_t grown = capacity ? capacity * 2 : 8;
  auto* more = static_cast<Item*>(HeapAllocate(grown * sizeof(Item)));
  if (!more) return false;
  if (count) memcpy(more, items, count * sizeof(Item));
  free(items);
  items = more;
  capacity = grown;
  return true;
}

// The formats on the open clipboard as the system lists them, in the library
// heap; false without memory.
bool ListFormats(unsigned** formats, size_t* count) {
  *formats = nullptr;
  *count = 0;
  size_t capacity = 0;
  for (unsigned format = plat::NextClipboardFormat(0); format != 0; format = plat::NextClipboardFormat(format)) {
    if (!MakeRoom(*formats, *count, capacity)) {
      free(*formats);
      return false;
    }
    (*formats)[(*count)++] = format;
  }
  return true;
}

// Copies every copyable format that the owner of the open clipboard put
// there into `job`; those the system makes from them are neither asked for
// nor counted, as they come back by themselves. False (with what was copied
// so far still in `job`) past the limit or without memory.
bool CopyOpenClipboard(CopyJob& job) {
  unsigned* formats;
  size_t listed;
  if (!ListFormats(&formats, &listed)) return false;
  const size_t owned = plat::OwnerFormatCount(formats, listed);
  size_t capacity = 0, total = 0;
  bool fits = true;
  for (size_t i = 0; i < owned && fits; ++i) {
    if (!CopyableFormat(formats[i])) continue;
    // A delayed format's owner renders it now.
    plat::GlobalHandle block = plat::ClipboardData(formats[i]);
    if (!block) continue;
    const size_t size = plat::GlobalBlockSize(block);
    if (size > CLIPBOARD_COPY_LIMIT_BYTES - total) {
      fits = false;
      break;
    }
    void* data = nullptr;
    if (size > 0) {
      const plat::LockedBlock<const unsigned char> source(block);
      if (!source.get()) continue;  // a block that cannot be read cannot be copied
      data = HeapAllocate(size);
      if (data) memcpy(data, source.get(), size);
    }
    fits = (size == 0 || data) && MakeRoom(job.formats, job.count, capacity);
    if (fits) {
      job.formats[job.count++] = KeptFormat{formats[i], data, size};
      total += size;
    } else {
      free(data);
    }
  }
  free(formats);
  return fits;
}

// The worker's part: open, copy, close — all on its own thread, which alone
// may ask the clipboard for data while it has it open. Opened with no
// window: the copy only reads. The owner is not asked for an answer here:
// KeepClipboard asked it just before on its own thread, where the host's
// window and the library's own (the owner after a restore) answer at once.
void TakeCopyWork(void* context) {
  CopyJob& job = *static_cast<CopyJob*>(context);
  const plat::ClipboardSession session(nullptr, plat::ClipboardSession::OwnerCheck::SKIP);
  if (!session.open()) return;
  // Private content is never copied: the command leaves the clipboard as it
  // leaves it without restoring.
  job.outcome = !ClipboardContentIsPrivate() && CopyOpenClipboard(job) ? CopyJob::COPIED : CopyJob::NOT_COPIED;
}

void DiscardCopy(void* context) {
  CopyJob* job = static_cast<CopyJob*>(context);
  FreeFormats(job->formats, job->count);
  free(job);
}

enum class CopyTaken { COPIED, NONE, OWNER_TOO_SLOW };

// Takes the copy into keptFormats on a worker thread, waiting at most
// CLIPBOARD_COPY_TIMEOUT_MS: an owner that renders slowly or never answers
// its render request would otherwise hold this thread — the host's window
// and every later hot key — as long as it likes. A worker left waiting
// frees its copy itself whenever the owner answers, and closes the
// clipboard it opened.
CopyTaken TakeCopy() {
  auto* job = static_cast<CopyJob*>(HeapAllocate(sizeof(CopyJob)));
  if (!job) return CopyTaken::NONE;
  *job = CopyJob{CopyJob::NOT_OPENED, nullptr, 0};
  switch (plat::RunOnWorker(TakeCopyWork, DiscardCopy, job, plat::CLIPBOARD_COPY_TIMEOUT_MS)) {
    case plat::WorkerResult::ABANDONED:
      return CopyTaken::OWNER_TOO_SLOW;  // the job is the worker's now
    case plat::WorkerResult::NOT_STARTED:
      DiscardCopy(job);
      return CopyTaken::NONE;
    case plat::WorkerResult::FINISHED:
      break;
  }
  if (job->outcome != CopyJob::COPIED) {
    DiscardCopy(job);
    return CopyTaken::NONE;
  }
  keptFormats = job->formats;
  keptCount = job->count;
  free(job);
  return CopyTaken::COPIED;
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

// The system asks the library's window for an offered block on behalf of
// the program that has the clipboard open.
void Render(unsigned format) {
  if (!offered) return;
  plat::GlobalHandle* block = OfferedBlockOf(format);
  if (!block) return;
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

// Replaces the clipboard with the blocks offered on request; false, with
// the clipboard as it was, when the blocks or the clipboard cannot be had.
bool Offer(const HookClipBlock* blocks, size_t count) {
  FreeOffer();
  if (count > size_t(HOOK_PASTE_BLOCKS_MAX)) return false;
  for (size_t i = 0; i < count; ++i) {
    plat::GlobalHandle block =
        blocks[i].size > 0 && !blocks[i].data ? nullptr : plat::BlockWithBytes(blocks[i].data, blocks[i].size);
    if (!block) {
      FreeOffer();
      return false;
    }
    offeredBlocks[offeredCount++] = OfferedBlock{blocks[i].format, block};
  }
  // The 8-bit form is a courtesy, as in SetClipboardBlocks.
  if (plat::GlobalHandle ansi = AnsiFormOfBlocks(blocks, count)) offeredBlocks[offeredCount++] = OfferedBlock{CF_TEXT, ansi};
  bool done;
  {
    const LibraryClipboard clipboard;
    if (!clipboard.open()) {
      FreeOffer();
      return false;
    }
    plat::SetClipboardRenderHandler(Render);
    done = plat::EmptyOpenClipboard();
    // Delayed rendering: SetClipboardData with no block answers null either way.
    if (done)
      for (size_t i = 0; i < offeredCount; ++i) plat::SetClipboardBlock(offeredBlocks[i].format, nullptr);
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

bool KeepClipboard(plat::WindowHandle target) {
  if (!clipboardRestore) return true;
  targetProcess = plat::WindowProcessId(target);
  if (kept) {
    // An earlier command's copy is what the user had; it goes back after
    // this command's paste. The clipboard now holds that command's text,
    // which its paste may still be reading.
    AwaitCommand();
    return true;
  }
  // An owner that does not answer would hang whoever empties the clipboard.
  if (!plat::ClipboardOwnerAnswers()) return false;
  const CopyTaken taken = TakeCopy();
  if (taken != CopyTaken::COPIED) {
    Drop();
    // An owner still rendering keeps the clipboard open in the worker's
    // hands: the application's cut could not have it either.
    return taken != CopyTaken::OWNER_TOO_SLOW;
  }
  kept = true;
  ownChange = false;
  // The command may come to nothing (no selection, another window in
  // front): the copy is then given up, the clipboard never touched.
  AwaitCommand();
  return true;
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

bool PutCommandBlocks(const HookClipBlock* blocks, size_t count) {
  if (!blocks || count == 0) return false;
  if (kept && Offer(blocks, count)) return true;
  const bool done = SetClipboardBlocks(blocks, count);
  if (kept) NoteCommandChange();
  return done;
}

namespace {

// A text's block and the extras' that have bytes; where those cannot all be
// had, the text's alone.
bool PutTextWithExtras(const HookClipBlock& text, const FormatBlock* extras, size_t count) {
  HookClipBlock blocks[HOOK_PASTE_BLOCKS_MAX];
  size_t used = 0;
  blocks[used++] = text;
  for (size_t i = 0; i < count && used < size_t(HOOK_PASTE_BLOCKS_MAX); ++i)
    if (extras[i].bytes.data)
      blocks[used++] = HookClipBlock{extras[i].format, extras[i].bytes.data,
                                     static_cast<unsigned long>(extras[i].bytes.size + 1)};
  return PutCommandBlocks(blocks, used) || (used > 1 && PutCommandBlocks(&text, 1));
}

}  // namespace

bool PutCommandText(const char16_t* text, const FormatBlock* extras, size_t count) {
  size_t bytes;
  if (!text || !TextBlockSize(TextLength(text), sizeof(char16_t), &bytes)) return false;
  return PutTextWithExtras(HookClipBlock{CF_UNICODETEXT, text, static_cast<unsigned long>(bytes)}, extras, count);
}

bool PutCommandAnsiText(const char* text, const FormatBlock* extras, size_t count) {
  size_t bytes;
  if (!text || !TextBlockSize(strlen(text), 1, &bytes)) return false;
  return PutTextWithExtras(HookClipBlock{CF_TEXT, text, static_cast<unsigned long>(bytes)}, extras, count);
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
  offeredCount = 0;  // the simulated desktop's reset frees the blocks
  libraryChanged = false;
}
