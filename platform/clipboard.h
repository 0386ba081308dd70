// The system clipboard, the movable global memory blocks it trades in, and
// the file list of a copied file selection.
//
// The system converts between its text formats: when an application puts
// CF_UNICODETEXT there, CF_TEXT and CF_OEMTEXT are available too, made
// through the code page on demand, and the other way round. Only
// CF_UNICODETEXT can hold every character.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/handles.h"

// The standard formats and the allocation flag by the system's own numbers.
// <windows.h> defines these names as macros with the same values, so code
// that sees both reads the same numbers whichever came first.
#ifndef CF_TEXT
constexpr unsigned CF_TEXT = 1;
#endif
#ifndef CF_OEMTEXT
constexpr unsigned CF_OEMTEXT = 7;
#endif
#ifndef CF_UNICODETEXT
constexpr unsigned CF_UNICODETEXT = 13;
#endif
#ifndef CF_HDROP
constexpr unsigned CF_HDROP = 15;
#endif
#ifndef CF_LOCALE
constexpr unsigned CF_LOCALE = 16;
#endif
#ifndef GMEM_MOVEABLE
constexpr unsigned GMEM_MOVEABLE = 2;
#endif

namespace plat {

// A global memory handle (HGLOBAL). A CF_HDROP block's handle is also the
// drop handle that the file-list query takes.
using GlobalHandle = void*;

// The index that asks the file-list query for the number of files.
constexpr uint32_t DROP_FILE_COUNT = 0xFFFFFFFFu;

// Opens the clipboard for this thread, `owner` becoming the clipboard's
// owner if the content is then emptied; false when another window or process
// holds it open. One try: OpenClipboardPatiently is the one callers want.
bool OpenClipboardOwnedBy(WindowHandle owner);

// How often OpenClipboardPatiently tries, a couple of milliseconds apart.
// Other programs open the clipboard for a moment after every change
// (clipboard managers, the system's own synchronisation under Wine); a
// command that met such a moment would otherwise do nothing at all. A
// program that holds it longer still makes the call fail, after about twenty
// milliseconds.
constexpr int CLIPBOARD_OPEN_ATTEMPTS = 10;
constexpr unsigned CLIPBOARD_RETRY_PAUSE_MS = 2;
// Emptying the clipboard, or reading a format its owner renders on request,
// waits for the owner's answer; an owner that does not answer within this
// time (a hung program) makes the open fail instead of hanging the caller's
// thread with it.
constexpr unsigned CLIPBOARD_OWNER_TIMEOUT_MS = 100;
// The most a command waits for a copy of the clipboard taken on a worker
// thread (plat::RunOnWorker): reading a format whose owner renders on
// request waits for the owner's answer without any limit, and only the
// thread that opened the clipboard may read it. A copy of 16 MiB from
// another process takes a few tens of milliseconds; an owner that renders
// slower than this, or never returns from its render, makes the command do
// nothing. With the owner's first answer this bounds a command's wait on
// other programs: CLIPBOARD_OWNER_TIMEOUT_MS + CLIPBOARD_COPY_TIMEOUT_MS.
constexpr unsigned CLIPBOARD_COPY_TIMEOUT_MS = 400;

// Opens the clipboard with `owner` as its owner, trying as above; false, and
// closed again, when it stays held or its owner does not answer. The one
// open-and-retry of the library and the host (platform/clipboard_open.cpp).
bool OpenClipboardPatiently(HWND__* owner);
// The same tries without asking the owner: for a reader whose wait on the
// owner is bounded otherwise (a worker thread, plat::RunOnWorker) and whose
// caller's windows cannot answer meanwhile.
bool OpenClipboardRetrying(HWND__* owner);
// Whether the window that owns the clipboard's content answers within
// CLIPBOARD_OWNER_TIMEOUT_MS; no owner counts as answering. Whoever empties
// the clipboard waits on that owner.
bool ClipboardOwnerAnswers();
bool CloseOpenClipboard();
// The window that owns the clipboard's content (GetClipboardOwner); null
// when none does.
WindowHandle ClipboardOwnerWindow();
// Frees every format on the open clipboard.
bool EmptyOpenClipboard();
// Works whether or not the clipboard is open.
bool ClipboardFormatAvailable(unsigned format);
// The system's count of clipboard changes (GetClipboardSequenceNumber); it
// goes up with every change, whoever makes it.
uint32_t ClipboardSequenceNumber();
// The block of `format` on the open clipboard, still owned by the clipboard;
// null when there is none.
GlobalHandle ClipboardData(unsigned format);
// Hands `block` to the open clipboard. On success the clipboard owns it; on
// failure (null result) it still belongs to the caller.
GlobalHandle SetClipboardBlock(unsigned format, GlobalHandle block);
// The number of the format registered under `name` (case-insensitive),
// registering it when it is new; 0 on failure.
unsigned RegisterClipboardFormatByName(const char* name);
// The formats on the open clipboard one after the other, those the system
// makes on request included (EnumClipboardFormats): 0 gives the first, the
// last gives 0.
unsigned NextClipboardFormat(unsigned format);
// Of `count` formats as NextClipboardFormat lists them, how many at the start
// the owner put there; the rest the system makes from them on request, and
// makes again from the same formats put back (platform/clipboard_made.cpp).
size_t OwnerFormatCount(const unsigned* formats, size_t count);
// The window the clipboard is open with now (GetOpenClipboardWindow); null
// when it is not open or was opened with no window.
WindowHandle ClipboardOpenerWindow();
// What LibraryWindow does when, as the clipboard's owner, it is asked for
// the data of a format it put there without any (delayed rendering,
// WM_RENDERFORMAT): `render` may hand the block over with SetClipboardBlock
// without opening the clipboard, or leave the reader without data.
void SetClipboardRenderHandler(void (*render)(unsigned format));

// Movable global memory: `flags` as the system takes them (GMEM_MOVEABLE).
GlobalHandle AllocGlobal(unsigned flags, size_t size);
// Null when the block cannot be locked (a discarded or zero-size block).
void* LockGlobal(GlobalHandle block);
void UnlockGlobal(GlobalHandle block);
// The block's size in bytes; may exceed what was asked for.
size_t GlobalBlockSize(GlobalHandle block);
void FreeGlobal(GlobalHandle block);

// The file-list query over a CF_HDROP block, in UTF-16 whatever form the
// list has (DragQueryFileW). With `index` DROP_FILE_COUNT: the number of
// files. With a null `buffer`: the length of name `index` in UTF-16 units
// without its NUL. Otherwise copies at most `size` - 1 units and a NUL and
// returns the number copied. 0 for an index past the end.
uint32_t QueryDropFile(GlobalHandle drop, uint32_t index, char16_t* buffer, uint32_t size);

}  // namespace plat
