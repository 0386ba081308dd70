// ANSI to UTF-8 through UTF-16, the only road Windows offers between two
// code pages, and the two halves of that road on their own (kernel32).
#include <windows.h>

#include <climits>
#include <cstdlib>

#include "platform/codepage.h"

namespace plat {

size_t AnsiToUtf8(const char* text, size_t length, char* out) {
  // Both calls count in int; a text that long cannot be converted in one go.
  if (length == 0 || length > INT_MAX / UTF8_BYTES_PER_ANSI_BYTE) return 0;
  const int n = static_cast<int>(length);
  // One UTF-16 unit per byte at most: a double-byte pair gives one unit.
  auto* wide = static_cast<wchar_t*>(malloc(length * sizeof(wchar_t)));
  if (!wide) return 0;
  size_t written = 0;
  // Without MB_ERR_INVALID_CHARS a byte that the code page does not define
  // is mapped as the system maps it on the clipboard, never refused.
  const int units = MultiByteToWideChar(CP_ACP, 0, text, n, wide, n);
  if (units > 0) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, out,
                                          static_cast<int>(length * UTF8_BYTES_PER_ANSI_BYTE), nullptr, nullptr);
    if (bytes > 0) written = static_cast<size_t>(bytes);
  }
  free(wide);
  return written;
}

// char16_t and Windows' wchar_t are the same 16-bit units.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 units");

size_t AnsiToWide(const char* text, size_t length, char16_t* out, size_t outUnits) {
  if (length == 0 || length > CONVERSION_LENGTH_MAX) return 0;
  const int room = out ? static_cast<int>(outUnits < CONVERSION_LENGTH_MAX ? outUnits : CONVERSION_LENGTH_MAX) : 0;
  const int units =
      MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), reinterpret_cast<wchar_t*>(out), room);
  return units > 0 ? static_cast<size_t>(units) : 0;
}

size_t WideToAnsi(const char16_t* text, size_t length, char* out, size_t outBytes) {
  if (length == 0 || length > CONVERSION_LENGTH_MAX) return 0;
  const int room = out ? static_cast<int>(outBytes < CONVERSION_LENGTH_MAX ? outBytes : CONVERSION_LENGTH_MAX) : 0;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text), static_cast<int>(length),
                                        out, room, nullptr, nullptr);
  return bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

bool CodePageLeadByte(unsigned codePage, unsigned char byte) { return IsDBCSLeadByteEx(codePage, byte) != FALSE; }

size_t CodePageToWide(unsigned codePage, const char* bytes, size_t length, char16_t* out, size_t outUnits) {
  if (length == 0 || length > CONVERSION_LENGTH_MAX || outUnits == 0) return 0;
  const int room = static_cast<int>(outUnits < CONVERSION_LENGTH_MAX ? outUnits : CONVERSION_LENGTH_MAX);
  const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, static_cast<int>(length),
                                        reinterpret_cast<wchar_t*>(out), room);
  return units > 0 ? static_cast<size_t>(units) : 0;
}

size_t WideToCodePage(unsigned codePage, const char16_t* text, size_t length, char* out, size_t outBytes) {
  if (length == 0 || length > CONVERSION_LENGTH_MAX || outBytes == 0) return 0;
  // The code pages that refuse WC_NO_BEST_FIT_CHARS and the default
  // character's report (UTF-7, UTF-8, the ISO 2022 and GB18030 families) are
  // not taken: no document names them for its 8-bit text.
  if (codePage == CP_UTF7 || codePage == CP_UTF8 || codePage >= 50000) return 0;
  const int room = static_cast<int>(outBytes < CONVERSION_LENGTH_MAX ? outBytes : CONVERSION_LENGTH_MAX);
  BOOL usedDefault = FALSE;
  const int bytes = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(text),
                                        static_cast<int>(length), out, room, nullptr, &usedDefault);
  return bytes > 0 && !usedDefault ? static_cast<size_t>(bytes) : 0;
}

}  // namespace plat
