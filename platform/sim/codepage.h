// The simulated desktop's ANSI code page: 1252, Western European, as the
// system defines it, so that tests see the UTF-8 that Windows would produce.
#pragma once
#include <cstddef>

namespace sim {

// The Unicode character that code page 1252 gives `byte`. The five bytes the
// code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1
// control of the same number, as MultiByteToWideChar maps them.
char16_t Cp1252Character(unsigned char byte);

// The byte of code page 1252 for a UTF-16 unit; '?' for every character the
// code page lacks. The system would give some of those a look-alike (its
// "best fit"); the simulation has no such table, so its ANSI forms show a
// '?' wherever Windows may show either.
char Cp1252Byte(char16_t c);

// Code page 1252 to UTF-8, with the contract of plat::AnsiToUtf8.
size_t Cp1252ToUtf8(const char* text, size_t length, char* out);

}  // namespace sim
