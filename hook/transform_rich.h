// The case transforms on rich text: the letters of a `Rich Text Format` or
// `HTML Format` block changed, everything else left byte for byte, so that
// the block pastes as the same content with only its letters' case changed.
// Each walks its block once and knows nothing of the clipboard.
//
// One result: the block's plain reading (the UTF-16 text a reader of the
// format sees, below) after the change is the UTF-16 case transform
// (hook/transforms.h) of its reading before. The words of Capitalize and the
// letters of Invert follow the text across formatting: `h<b>ello</b>`
// capitalises to `H<b>ello</b>`. A break that the markup stands for (an RTF
// paragraph, cell or tab, an HTML block or line break) ends a word.
//
// Failures: a block that cannot be read safely — malformed, nested deeper
// than RTF_DEPTH_LIMIT, larger than RICH_TEXT_LIMIT_BYTES, a reference the
// reader does not know — gives false and nothing; a block is never returned
// half-changed. So does no memory for the result. (An RTF code page the
// system does not have is no failure: its 8-bit bytes read as U+FFFD, below.)
//
// RTF: the text of the document's groups changes; the font, colour and style
// tables, \info, every \* destination, pictures (\pict), objects (\object,
// their \result with them), field instructions (\fldinst), list and
// paragraph number texts (\listtext, \pntext, \pntxta, \pntxtb) and the
// other tables of the head (\filetbl, \listtable, \listoverridetable,
// \revtbl, \rsidtbl, \generator, \xmlnstbl, \themedata,
// \colorschememapping, \datastore, \latentstyles) stay as they are, and so
// does \bin data. A field's result (\fldrslt) is text. Text in \'hh escapes
// and 8-bit bytes is read in the code page of its font (\fcharset, \cpg in
// the font table) or of the document (\ansicpg, 1252 without one) and
// written back in the same form; a double-byte character is one character,
// its trail byte never a letter of its own; a changed letter the code page
// cannot hold goes out as \uN with \ucN fallback characters ('?', or its
// bytes when they are exactly \ucN of them). A \uN character with its
// fallback changes as one character. The reading: \par, \sect, \page, \line,
// \row and a \ followed by a line break read as LF, \tab, \cell and a tab as
// a tab, the named characters (\emdash, \endash, \bullet, \lquote, \rquote,
// \ldblquote, \rdblquote, \emspace, \enspace, \qmspace, \zwj, \zwnj, \~, \_,
// \-) as their characters, \\, \{ and \} as themselves; line breaks in the
// source are not text. A byte that is no character of its code page, or of
// a code page the system does not have, reads as U+FFFD and never changes.
//
// HTML Format: the header (Version, StartHTML, EndHTML, StartFragment,
// EndFragment, optional StartSelection and EndSelection, other lines kept)
// is checked (the offsets in order and within the block) and its offsets
// recomputed, in their fields' widths or wider; the text nodes between
// StartFragment and EndFragment change (what the paste inserts), never tag
// names, attributes, comments, <!...>, <?...>, or the content of <script>
// and <style>. Text outside the fragment stays as it is and is not part of
// the reading. Character references are read before the change and a
// changed one is written back as a reference: a named one by the name of
// its new character when the 252 names of HTML 4 or &apos; have it, otherwise (and a
// numeric one always) in the number form it had. A named reference the
// reader does not know, one without its ';', or a tag, comment, reference
// or UTF-8 sequence that crosses an offset gives false. The reading:
// the text's characters, and LF for the start or end tag of a block (p,
// div, li, td, h1 … and br and the other block elements of HTML).
#pragma once
#include <cstddef>

#include "hook/transforms.h"

// The largest block the rich transforms read: the most the clipboard's copy
// holds (CLIPBOARD_COPY_LIMIT_BYTES of hook/restore.h), 16 MiB.
constexpr size_t RICH_TEXT_LIMIT_BYTES = size_t(16) << 20;

// The deepest nesting of RTF groups read, the document's own group counted:
// word processors write a dozen levels for a nested table, and a reader
// that keeps a state per level needs a bound.
constexpr int RTF_DEPTH_LIMIT = 128;

// A block from HeapAllocate, `size` bytes and a NUL after them (not
// counted); the caller frees `data`.
struct RichBytes {
  char* data;
  size_t size;
};

// A plain reading from HeapAllocate, `length` units and a NUL after them;
// the caller frees `text`.
struct RichReading {
  char16_t* text;
  size_t length;
};

// The block changed into `result` and, when `reading` is not null, its plain
// reading after the change. On false both are left empty (null).
bool ChangeRtfCase(const char* rtf, size_t size, CaseChange change, RichBytes* result, RichReading* reading);
bool ChangeHtmlCase(const char* html, size_t size, CaseChange change, RichBytes* result, RichReading* reading);

// The plain reading of a block as it is, by the same reader; false where the
// change would be.
bool ReadRtfText(const char* rtf, size_t size, RichReading* reading);
bool ReadHtmlText(const char* html, size_t size, RichReading* reading);
