// The library's texts: NUL-terminated UTF-16 strings on its C heap, as
// CF_UNICODETEXT holds them, so that every character survives; and the
// conversions at the edges where a contract asks for 8-bit ANSI text.
#pragma once
#include <cstddef>

// The number of UTF-16 units before the NUL.
size_t TextLength(const char16_t* text);

// A heap copy of `text`; null when memory ran out.
char16_t* CopyText(const char16_t* text);
// A heap copy of the first `length` units of `text` and a NUL; null when
// memory ran out or the size does not fit.
char16_t* CopyText(const char16_t* text, size_t length);

// The text in the ANSI code page, as the system converts CF_UNICODETEXT into
// CF_TEXT (a character the code page lacks becomes a look-alike or '?'),
// and back. Heap strings owned by the caller; null for a null text, when
// memory ran out or when the text is too long to convert.
char* TextToAnsi(const char16_t* text);
char16_t* AnsiToText(const char* text);
char16_t* AnsiToText(const char* text, size_t length);

// count * unitSize + unitSize (the NUL) in bytes, or false when that does
// not fit a size_t: the size rule of every text the library allocates.
bool TextBlockSize(size_t count, size_t unitSize, size_t* bytes);
