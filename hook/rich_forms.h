// The rich forms of a case command's cut: the `Rich Text Format` and
// `HTML Format` blocks the application put beside the cut's text, changed
// with the rich case transforms (hook/transform_rich.h) so that the paste
// keeps the selection's formatting. The other commands take the plain road.
//
// A form is offered only when its change can be trusted: the transform took
// it whole (a block it cannot read safely gives nothing), and the plain
// reading of the changed block is the command's plain result. Applications
// make their plain text from the content in their own way (CR LF for a
// paragraph, text the rich form hides or marks up), so the reading is first
// held against the plain result with CR LF and LF as one line break; where
// the two differ the cut's own plain text told another story than its rich
// form, and the form is held against its own reading instead: every
// character of it must have been read (a byte the reader could not read, in
// a code page it does not have, may be a letter that would stay as it was),
// and its reading after the change must be the plain transform of its
// reading before. A form that fails either way is dropped; the plain text is
// the command's as it would be without any rich form.
#pragma once
#include <cstddef>

#include "hook/clipboard.h"
#include "hook/transforms.h"

enum class RichForm { RTF, HTML };
constexpr size_t RICH_FORM_COUNT = 2;

// The forms' blocks with their registered formats, bytes empty, in
// RichForm's order: what GetClipboardTextEitherForm fills.
void PrepareRichForms(FormatBlock (&forms)[RICH_FORM_COUNT]);

// Each form that has bytes changed by `change` in place, or dropped (freed,
// null) when its change cannot be trusted as above. `plainResult` is the
// command's UTF-16 result; null (an 8-bit cut) holds each form against its
// own reading only.
void ChangeRichForms(FormatBlock (&forms)[RICH_FORM_COUNT], CaseChange change, const char16_t* plainResult);
