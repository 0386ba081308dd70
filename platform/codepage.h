// Text in the system's ANSI code page, as CF_TEXT holds it, turned into UTF-8.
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

}  // namespace plat
