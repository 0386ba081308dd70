// Giving the user's clipboard back. With restoring on (SetClipboardRestore),
// a command that needs the clipboard for its own work — a text change, a
// paste from a store, a store into a buffer, a file list's names, a
// plug-in's answer the host pastes (Caps+F3 … F8, E, Space, the menus) —
// takes a copy of everything on it before its first change, and puts the
// copy back once its own paste has been taken; the user's own copies and
// cuts are theirs to keep and are not given back.
//
// When is the paste taken? The command's text goes on the clipboard without
// data (delayed rendering): the system asks the library's window for each
// format when a program first reads it, and GetOpenClipboardWindow tells
// which program. A reader in the process of the window the hot key was
// pressed in is the paste: it is given the text, and the copy goes back once
// that process has been quiet on the clipboard for RESTORE_QUIET_MS — no
// format read since, and the clipboard not open with one of its windows. A
// paste that opens the clipboard twice (the formats listed first, or 8-bit
// text first and Unicode a moment later) reads the command's text both
// times. A reader that opens with no window cannot be told apart: it is
// given the text (it may be the paste itself), but its read is not taken for
// the paste's, and the copy then waits for the paste's own read or the
// timeout. Any other reader (a clipboard manager, the host's own listener) is
// given nothing and the text keeps waiting. Nothing tells when no program
// reads at all: then the copy goes back after RESTORE_WAIT_MS. While another
// program holds the clipboard open the copy keeps waiting, tried again every
// RESTORE_RETRY_MS (the times are in hook/timing.h). Whenever the clipboard
// has changed since the command's own last change — the user or another
// program copied — the copy is dropped and nothing is put back.
//
// Commands close together: a command that starts while an earlier one's
// copy waits keeps that copy (it is what the user had) and gives it back
// after its own paste; nothing goes back while a command waits for the cut
// or copy it asked the application for, and the library's own changes of
// the clipboard are never taken for that cut.
#pragma once
#include <cstddef>

#include "contract/hook_exports.h"
#include "hook/clipboard.h"
#include "platform/handles.h"

// The most the copy may hold: the blocks of the formats the owner put there
// that are copied, all together. The formats the system makes from them
// (CF_TEXT and CF_OEMTEXT from CF_UNICODETEXT and back, CF_LOCALE beside
// text, CF_DIBV5 from CF_DIB and back) are neither copied nor counted: they
// come back by themselves. A clipboard holding more (a large image, a huge
// text) is not copied, and so not given back: the command then leaves the
// clipboard as it leaves it without restoring.
constexpr size_t CLIPBOARD_COPY_LIMIT_BYTES = size_t(16) << 20;

// Before a command's first change of the clipboard, the hot key pressed in
// `target`: takes the copy when restoring is on, the content is not private
// and fits the limit. A copy an earlier command still holds is kept instead
// (it is what the user had). Gives up on the copy by itself when the command
// comes to nothing. The copy is taken on a worker thread, waited for at most
// CLIPBOARD_COPY_TIMEOUT_MS. False when the clipboard's owner does not
// answer, or was still rendering the copy then: the command must do nothing,
// the clipboard is the owner's as it was.
bool KeepClipboard(plat::WindowHandle target);

// The command's own change has arrived (the cut or copy it asked the
// application for): from now on the clipboard is the command's to replace.
void NoteCommandChange();

// Puts the command's text on the clipboard, with the `count` blocks of
// `extras` that have bytes beside it (its rich forms, each with its NUL):
// offered on request while a copy waits to go back, plainly otherwise
// (SetClipboardBlocks, whose promises hold: nothing emptied before the blocks
// are in hand). Where the extras cannot be had with it, the text goes alone.
// Only reads `text` and `extras`. True when the text is there.
bool PutCommandText(const char16_t* text, const FormatBlock* extras = nullptr, size_t count = 0);
bool PutCommandAnsiText(const char* text, const FormatBlock* extras = nullptr, size_t count = 0);
// The same with up to HOOK_PASTE_BLOCKS_MAX blocks of any formats (a
// history item's content the host gives): each offered on request, or put
// there plainly (SetClipboardBlocks). Only reads the blocks.
bool PutCommandBlocks(const HookClipBlock* blocks, size_t count);

// Puts the copy back now, if the clipboard is still the command's (a store
// into a buffer has nothing to wait for; the library's last detach neither).
void GiveClipboardBack();

// True when the clipboard's latest change is the library's own (an offer,
// a text handed to its paste, a restore): it is no application's cut.
bool ClipboardChangeIsLibrarys();

// Whether a copy waits to go back, and whether the command's text is on
// the clipboard waiting for its paste.
bool ClipboardCopyKept();
bool CommandTextOffered();

// Forgets every copy and offer without touching the clipboard; for tests.
void ResetRestoreForTest();
