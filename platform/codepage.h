// Text in the system's ANSI code page, as CF_TEXT holds it, turned into UTF-8
// or UTF-16, and UTF-16 back into the code page; and the characters of a
// code page that a document names (RTF's \ansicpg, a font's \fcharset).
#pragma once
#include <cstddef>

namespace plat {

// No ANSI code page of Windows needs more than three UTF-8 bytes for one of
// its bytes: a single byte, or a lead and trail byte together, is one
// character of the Basic Multilingual Plane, and a byte that cannot be
// decoded becomes one replacement character.
constexpr size_t UTF8_BYTES_PER_ANSI_BYTE = 3;

// Converts `length` bytes of `text` (NULs included, none needed at the end)
// into `out`, which has room for UTF8_BYTES_PER_ANSI_BYTE * length bytes.
// Returns the number of bytes written, 0 for an empty text or when the
// system could not convert it.
size_t AnsiToUtf8(const char* text, size_t length, char* out);

// The longest text the two conversions below take at once: the system counts
// in int.
constexpr size_t CONVERSION_LENGTH_MAX = 0x7FFFFFFF;

// ANSI to UTF-16 as the system converts CF_TEXT into CF_UNICODETEXT (a byte
// it does not define is mapped, never refused). `length` bytes of `text`,
// NULs included; no code page gives more units than bytes, so `out` with
// `length` units is always enough. With a null `out`, only counts. Returns
// the number of units, 0 for an empty text, a too-long one or a failure.
size_t AnsiToWide(const char* text, size_t length, char16_t* out, size_t outUnits);

// UTF-16 to ANSI as the system converts CF_UNICODETEXT into CF_TEXT: a
// character that the code page cannot hold becomes its best fit or the
// default character. With a null `out`, only counts. Returns the number of
// bytes, 0 for an empty text, a too-long one or a failure.
size_t WideToAnsi(const char16_t* text, size_t length, char* out, size_t outBytes);

// A named code page, one character at a time, exactly or not at all: for a
// document that says which code page its bytes are in and has to be written
// back in it. Whether `byte` starts a double-byte character of `codePage`
// (false for a code page the system does not have).
bool CodePageLeadByte(unsigned codePage, unsigned char byte);

// `length` bytes of code page `codePage` into UTF-16: the number of units, 0
// when the code page is not there, the bytes are not a character of it, or
// `out` (`outUnits` units) is too small.
size_t CodePageToWide(unsigned codePage, const char* bytes, size_t length, char16_t* out, size_t outUnits);

// UTF-16 into code page `codePage`: the number of bytes, 0 when some
// character has no exact form in it (no best fit, no default character), the
// code page is not there, or `out` (`outBytes` bytes) is too small.
size_t WideToCodePage(unsigned codePage, const char16_t* text, size_t length, char* out, size_t outBytes);

}  // namespace plat
