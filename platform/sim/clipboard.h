// The simulated clipboard and global memory, with a control API for tests
// (clipboard_control.cpp; the rest is made up as clipboard_state.h says).
// It behaves as Windows does where the libraries rely on it:
//  - the clipboard is opened by one process at a time; "another process" can
//    hold it open, and then every open fails;
//  - formats are keyed by number; registered formats are numbered from
//    0xC000 by case-insensitive name;
//  - a block handed to the clipboard with success belongs to the clipboard,
//    which frees it when it is emptied or the format is set again; a refused
//    block stays the caller's;
//  - blocks have exactly the size asked for, each in its own heap block, so
//    a read past a block's end is caught by AddressSanitizer; a zero-size
//    block cannot be locked, as a discarded movable block cannot;
//  - the sequence number goes up on every EmptyClipboard and SetClipboardData;
//  - emptying makes the window the clipboard was opened with its owner; one
//    opened with no window and emptied refuses SetClipboardData, as Windows
//    documents (Wine does not enforce it), and that is recorded as a misuse;
//  - the text formats convert into each other: while the owner's clipboard
//    holds CF_UNICODETEXT, CF_TEXT or CF_OEMTEXT, the other two are available
//    as well and are made on first request, through code page 1252 (which
//    stands in for the OEM code page too), into blocks the clipboard owns;
//    CF_LOCALE comes with them (en-US), and CF_DIB and CF_DIBV5 are made
//    from each other (the header changed, the bits kept);
//  - the formats are listed (EnumClipboardFormats) in the order the owner
//    first set them, then those made on request: CF_LOCALE and the missing
//    text formats by number, then the missing image format, as Wine lists
//    them;
//  - a delayed format's owner may take its time to render, or never return:
//    the reader's thread waits (a worker thread on its own clock, see
//    platform/sim/worker.cpp), and a worker the library stopped waiting for
//    holds the clipboard open until its render would have ended.
// Uses that Windows would let pass or punish later (a nested open, a block
// still locked when the clipboard closes or when it is handed over, freeing
// a block the clipboard owns, working on a clipboard that is not open) are
// recorded as misuses for tests to check.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handles.h"

namespace sim {

// One read of the clipboard by another program (the focused application's
// paste, a listener): who read which format, and whether it got data.
struct ClipboardRead {
  plat::WindowHandle reader;
  unsigned format;
  bool gotData;
};

// Back to an empty, closed clipboard with no registered formats, no blocks,
// no faults, sequence number 0.
void ResetClipboard();

// What another application does, whatever the fault switches say: open,
// empty, set, close.
// A CF_TEXT block of the text and a NUL.
void SetClipboardText(std::string_view text);
// A CF_TEXT block of exactly these bytes, no NUL added.
void SetClipboardRawText(std::string bytes);
// A CF_UNICODETEXT block of the text and a NUL, as a Unicode program puts it.
void SetClipboardUnicodeText(std::u16string_view text);
// Both formats set by the owner, each with its own text.
void SetClipboardTexts(std::u16string_view wide, std::string_view ansi);
// A file list (CF_HDROP) as a file manager puts it: a DROPFILES header and
// the names in ANSI, or in UTF-16 for the wide form.
void SetClipboardFiles(const std::vector<std::string>& paths);
void SetClipboardWideFiles(const std::vector<std::u16string>& paths);

// Adds a block beside what is on the clipboard, without emptying it.
void AddClipboardFormat(unsigned format, std::string bytes);
// Adds a format without data (delayed rendering) whose owner renders
// `bytes` when a reader asks for it.
void AddDelayedClipboardFormat(unsigned format, std::string bytes);
// The owner of delayed `format` takes `ms` to render it, the reader's thread
// waiting meanwhile; RENDER_NEVER: it never returns from the request (while
// still answering other messages), until EndHungRenders. A thread of the
// library's own that waits for such a render in its message loop is
// recorded as a misuse; a worker thread (plat::RunOnWorker) waits on its own
// clock.
constexpr uint32_t RENDER_NEVER = 0xFFFFFFFFu;
void SetDelayedRenderTime(unsigned format, uint32_t ms);
// The hung renderers return at last (or their program is ended): the
// workers the library stopped waiting for end too.
void EndHungRenders();
// Workers the library stopped waiting for that have not ended yet.
int AbandonedWorkers();
// On: no worker thread can be started.
void FailWorkerThreads(bool fail);

// Another program reads `format` with the clipboard opened with `reader`:
// delayed data is rendered for it (by the library when the library's window
// owns the clipboard), text formats are made from each other. The whole
// block, nullopt when there is none or the clipboard is held open.
std::optional<std::string> ReadClipboardAs(plat::WindowHandle reader, unsigned format);
// Every such read since the last reset, in order.
const std::vector<ClipboardRead>& ClipboardReads();
// The formats the owner put there without data and has not rendered yet.
bool ClipboardFormatIsDelayed(unsigned format);
void SetClipboardRegisteredFormat(const char* name, std::string bytes);

// The clipboard's CF_TEXT up to its first NUL within the block, made from
// another text format where the owner put none; nullopt when there is no
// text. A look that renders nothing: a delayed format reads as none.
std::optional<std::string> ClipboardText();
// The same for CF_UNICODETEXT, as a Unicode reader gets it.
std::optional<std::u16string> ClipboardUnicodeText();
// The whole block of `format`; nullopt when there is none.
std::optional<std::string> ClipboardBytes(unsigned format);
// The formats that the owner put there (not those made on request).
bool ClipboardHasFormat(unsigned format);
std::vector<unsigned> ClipboardFormats();
int ClipboardFormatCount();
// Blocks the clipboard holds, those made on request included.
int ClipboardHeldBlocks();
unsigned ClipboardSequence();

// Open by this process (a library call that has not closed it yet).
bool ClipboardIsOpen();
int ClipboardOpenCalls();

// Every global block not yet freed, those on the clipboard included.
int LiveGlobalBlocks();
// Blocks with at least one lock outstanding.
int LockedGlobalBlocks();

// Fault switches.
// Another process holds the clipboard open: every open fails.
void HoldClipboard(bool held);
// The same, the clipboard opened with `window` (GetOpenClipboardWindow tells
// it; null for a holder with no window) until HoldClipboard(false).
void HoldClipboardOpenWith(plat::WindowHandle window);
// Another process holds it for a moment: the next `opens` opens fail.
void HoldClipboardForOpens(int opens);
// The window that owns the content now (until the next empty).
void SetClipboardOwner(plat::WindowHandle owner);
// The global allocation `n` calls from now fails (0: the next one); -1 disarms.
void FailGlobalAllocAfter(int n);
// Every lock of a global block fails.
void FailGlobalLock(bool fail);
// SetClipboardData refuses every block.
void RefuseClipboardData(bool refuse);
// Off: no format is made from another, as on a system that offers an 8-bit
// program's CF_TEXT only (on by default).
void SynthesizeTextFormats(bool on);

// Misuses of the clipboard or of global memory since the last reset, one
// line each.
const std::vector<std::string>& ClipboardMisuses();

}  // namespace sim
