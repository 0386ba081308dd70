// Locale texts for the SQL plug-in's formatted append: the user's date and
// time forms (kernel32's GetDateFormatA / GetTimeFormatA for
// LOCALE_USER_DEFAULT, no flags) and 16-bit characters turned into the ANSI
// code page one at a time.
#pragma once
#include <cstdint>

namespace plat {

// Field for field the system's SYSTEMTIME, so that a pointer to either can be
// handed to the date and time conversions.
struct SystemTime {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};

// Both with the contract of the system calls: `picture` null for the
// locale's default form; `size` 0 asks for the size the text needs, NUL
// included; otherwise the text and its NUL are written to `out` and their
// size returned. 0 when the time is invalid or `size` is too small.
int LocaleDateText(const SystemTime& time, const char* picture, char* out, int size);
int LocaleTimeText(const SystemTime& time, const char* picture, char* out, int size);

// The most bytes one 16-bit character can become in the ANSI code page:
// 1 for the single-byte code pages, 2 for the double-byte ones.
int AnsiMaxCharBytes();

// Writes the ANSI form of `c` to `out`, which has room for
// ANSI_CHAR_BYTES_MAX bytes, and returns how many bytes it took; a character
// that the code page lacks becomes the code page's default character.
constexpr int ANSI_CHAR_BYTES_MAX = 4;
int AnsiFromChar16(char16_t c, char* out);

}  // namespace plat
