// All of the library's traffic with the system clipboard: put a text on it,
// take a copy of its text, read a copied file list as a line of names.
// Every call opens the clipboard with the library's own window as owner and
// closes it again before it returns. It knows nothing of the commands: what
// they do with a text is theirs (giving the clipboard back: hook/restore.h).
//
// Text is taken as CF_UNICODETEXT wherever the clipboard offers it (the
// system offers it for every 8-bit text too), so no character is lost on the
// way through the library; only a clipboard that offers CF_TEXT alone is
// read as 8-bit text. Beside a text, blocks of other text-like formats (a
// rich form of the same content) can be read in the same session.
#pragma once

#include <cstddef>

#include "contract/hook_exports.h"
#include "hook/transform_rich.h"
#include "platform/clipboard_session.h"
#include "platform/desktop.h"

// The clipboard open for the library's own work, as plat::ClipboardSession
// opens it, with the library's window as owner: what it empties and puts
// there is its own, as Windows requires for SetClipboardData to succeed.
class LibraryClipboard : public plat::ClipboardSession {
 public:
  LibraryClipboard() : plat::ClipboardSession(plat::LibraryWindow()) {}
};

// A block of a text-like format read beside a text: its bytes up to the
// first NUL (library heap, a NUL after them), null when there are none.
struct FormatBlock {
  unsigned format;
  RichBytes bytes;
};

// Frees the bytes of `count` blocks and leaves them null.
void FreeFormatBlocks(FormatBlock* blocks, size_t count);

// Replaces the whole clipboard with `text`: CF_UNICODETEXT, and its ANSI
// form as CF_TEXT for 8-bit readers. Only reads `text`. The blocks are made
// before the clipboard is emptied: when memory or the clipboard cannot be
// had, the clipboard keeps what it held. True when the text is there; null
// does nothing and returns false.
bool SetClipboardText(const char16_t* text);
// The same with an 8-bit text, put there as CF_TEXT alone.
bool SetClipboardAnsiText(const char* text);
// The same with up to HOOK_PASTE_BLOCKS_MAX blocks of any formats, and the
// ANSI form of a CF_UNICODETEXT block among them as CF_TEXT (unless one is
// given); all made before the clipboard is emptied. Only reads the blocks.
bool SetClipboardBlocks(const HookClipBlock* blocks, size_t count);
// That ANSI form: a new CF_TEXT block from the text of the CF_UNICODETEXT
// block among `blocks` (up to its first NUL), the caller's; null when there
// is none, CF_TEXT is among them or memory ran out.
plat::GlobalHandle AnsiFormOfBlocks(const HookClipBlock* blocks, size_t count);

// A heap copy of the clipboard's text, owned by the caller (free()); null
// when there is no text, the clipboard is held elsewhere or memory ran out.
char16_t* GetClipboardTextCopy();
// The clipboard's text in the form it is offered in: `*wide` from
// CF_UNICODETEXT where there is one, else `*ansi` from CF_TEXT; at most one
// is set. False when there is no text or the clipboard is held elsewhere;
// true with both null when there is a text but no memory for its copy.
// In the same session, each of the `count` blocks of `extras` whose format is
// there gets a copy of its bytes (up to its first NUL), when they are no more
// than RICH_TEXT_LIMIT_BYTES and memory can be had; the others stay null. On
// false every extra is null.
bool GetClipboardTextEitherForm(char16_t** wide, char** ansi, FormatBlock* extras = nullptr, size_t count = 0);
// The clipboard's CF_TEXT as the system gives it (converted from
// CF_UNICODETEXT where need be): what an 8-bit reader sees.
char* GetClipboardAnsiCopy();

// When the clipboard holds a list of files: their full names joined by
// single commas, a heap text owned by the caller (free()). Null when there is
// no list, the clipboard is held elsewhere or memory ran out.
char16_t* GetClipboardFileNames();

// For a caller that has opened the clipboard itself.
//
// False when there is no text block or it cannot be locked. Otherwise true,
// with `*copy` a heap copy of the text up to its first NUL (never past the
// block's end), or null when that copy could not be allocated.
bool CopyOpenClipboardText(char16_t** copy);

// True when the application that put the content there asked for it to be
// kept out of clipboard history and away from clipboard monitors, as password
// managers do: "ExcludeClipboardContentFromMonitorProcessing" or
// "Clipboard Viewer Ignore" is present, or "CanIncludeInClipboardHistory"
// holds a DWORD 0.
bool ClipboardContentIsPrivate();
// The same in a session of its own; false when the clipboard cannot be opened.
bool ClipboardHoldsPrivateContent();
