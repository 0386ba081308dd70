// All of the library's traffic with the system clipboard: put a text on it,
// take a copy of its text, turn a copied file list into a line of names.
// Every call opens the clipboard without an owner window and closes it again
// before it returns.
#pragma once

// Replaces the whole clipboard with `text` as CF_TEXT. Only reads `text`;
// null does nothing and does not open the clipboard.
void SetClipboardText(const char* text);

// A heap copy of the clipboard's CF_TEXT, owned by the caller (free()); null
// when there is no text, the clipboard is held elsewhere or memory ran out.
char* GetClipboardTextCopy();

// When the clipboard holds a list of one or more files, replaces the whole
// clipboard with their full names joined by single commas and returns true.
bool FileListToText();

// For a caller that has opened the clipboard itself.
//
// False when there is no CF_TEXT block or it cannot be locked. Otherwise true,
// with `*copy` a heap copy of the text up to its first NUL (never past the
// block's end), or null when that copy could not be allocated.
bool CopyOpenClipboardText(char** copy);

// True when the application that put the content there asked for it to be
// kept out of clipboard history and away from clipboard monitors, as password
// managers do: "ExcludeClipboardContentFromMonitorProcessing" or
// "Clipboard Viewer Ignore" is present, or "CanIncludeInClipboardHistory"
// holds a DWORD 0.
bool ClipboardContentIsPrivate();
