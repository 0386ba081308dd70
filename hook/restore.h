// Giving the user's clipboard back. With restoring on (SetClipboardRestore),
// a command that needs the clipboard for its own work — a text change, a
// paste from a store, a store into a buffer, a file list's names, a
// plug-in's answer the host pastes (Caps+F3 … F8, E, Space, the menus) —
// takes a copy of everything on it before its first change, and puts the
// copy back once its own paste has been taken; the user's own copies and
// cuts are theirs to keep and are not given back.
//
// When is the paste taken? The command's text goes on the clipboard without
// data (delayed rendering): the system asks the library's window for it
// when a program reads it, and GetOpenClipboardWindow tells which program.
// Only a reader in the process of the window the hot key was pressed in is
// given the text, and its read starts the restore; any other reader (a
// clipboard manager, the host's own listener) is given nothing and the text
// keeps waiting. Nothing tells when no program reads at all: then the copy
// goes back after RESTORE_WAIT_MS (hook/timing.h). Whenever the clipboard has
// changed since the command's own last change — the user or another program
// copied — the copy is dropped and nothing is put back.
#pragma once
#include <cstddef>

#include "platform/handles.h"

// The most the copy may hold, all formats together. A clipboard holding more
// (a large image, a huge text) is not copied, and so not given back: the
// command then leaves the clipboard as it leaves it without restoring.
constexpr size_t CLIPBOARD_COPY_LIMIT_BYTES = size_t(16) << 20;

// Before a command's first change of the clipboard, the hot key pressed in
// `target`: takes the copy when restoring is on, the content is not private
// and fits the limit. A copy an earlier command still holds is kept instead
// (it is what the user had). Gives up on the copy by itself when the command
// comes to nothing.
void KeepClipboard(plat::WindowHandle target);

// The command's own change has arrived (the cut or copy it asked the
// application for): from now on the clipboard is the command's to replace.
void NoteCommandChange();

// Puts the command's text on the clipboard: offered on request while a copy
// waits to go back, plainly otherwise (SetClipboardText / SetClipboardAnsiText,
// whose promises hold: nothing emptied before the blocks are in hand). Only
// reads `text`. True when the text is there.
bool PutCommandText(const char16_t* text);
bool PutCommandAnsiText(const char* text);

// Puts the copy back now, if the clipboard is still the command's (a store
// into a buffer has nothing to wait for; the library's last detach neither).
void GiveClipboardBack();

// Whether a copy waits to go back, and whether the command's text is on
// the clipboard waiting for its paste.
bool ClipboardCopyKept();
bool CommandTextOffered();

// Forgets every copy and offer without touching the clipboard; for tests.
void ResetRestoreForTest();
