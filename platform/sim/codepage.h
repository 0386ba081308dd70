// The simulated desktop's ANSI code page: 1252, Western European, as the
// system defines it, so that tests see the UTF-8 that Windows would produce;
// and the part of 932 that documents naming it need in the tests.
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

// Code page 932 as far as the simulation converts it (codepage_932.cpp):
// whether a byte leads a double-byte character, the character of a lead and
// trail byte or of a single byte (0 when the simulation has none), and the
// bytes of a character (written to `out`, room for two; 0 when none).
bool Cp932LeadByte(unsigned char byte);
char16_t Cp932Character(unsigned char lead, unsigned char trail);
char16_t Cp932SingleCharacter(unsigned char byte);
size_t Cp932Bytes(char16_t c, char* out);

}  // namespace sim
