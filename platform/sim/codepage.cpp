// The seam's ANSI code page on the simulated desktop: always 1252, the code
// page of an English or German Windows. Of the code pages a document may
// name, the simulation has 1252 and a part of 932 (codepage_932.cpp).
#include "platform/codepage.h"

#include "platform/sim/codepage.h"

namespace plat {

size_t AnsiToUtf8(const char* text, size_t length, char* out) { return sim::Cp1252ToUtf8(text, length, out); }

size_t AnsiToWide(const char* text, size_t length, char16_t* out, size_t outUnits) {
  if (length == 0 || length > CONVERSION_LENGTH_MAX) return 0;
  if (!out) return length;
  // As the system does, a buffer too small converts nothing.
  if (outUnits < length) return 0;
  for (size_t i = 0; i < length; ++i) out[i] = sim::Cp1252Character(static_cast<unsigned char>(text[i]));
  return length;
}

size_t WideToAnsi(const char16_t* text, size_t length, char* out, size_t outBytes) {
  if (length == 0 || length > CONVERSION_LENGTH_MAX) return 0;
  if (!out) return length;
  if (outBytes < length) return 0;
  // Unit by unit, as the system converts into a single-byte code page: each
  // half of a surrogate pair becomes a '?'.
  for (size_t i = 0; i < length; ++i) out[i] = sim::Cp1252Byte(text[i]);
  return length;
}

bool CodePageLeadByte(unsigned codePage, unsigned char byte) { return codePage == 932 && sim::Cp932LeadByte(byte); }

size_t CodePageToWide(unsigned codePage, const char* bytes, size_t length, char16_t* out, size_t outUnits) {
  if (length == 0 || length > CONVERSION_LENGTH_MAX) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  size_t units = 0;
  for (size_t i = 0; i < length; ++i) {
    char16_t c = 0;
    if (codePage == 1252) {
      c = sim::Cp1252Character(b[i]);
    } else if (codePage == 932 && sim::Cp932LeadByte(b[i])) {
      if (i + 1 < length) c = sim::Cp932Character(b[i], b[i + 1]);
      ++i;
    } else if (codePage == 932) {
      c = sim::Cp932SingleCharacter(b[i]);
    }
    // MB_ERR_INVALID_CHARS: a byte that is no character fails the whole call.
    if ((c == 0 && b[i] != 0) || units == outUnits) return 0;
    out[units++] = c;
  }
  return units;
}

size_t WideToCodePage(unsigned codePage, const char16_t* text, size_t length, char* out, size_t outBytes) {
  if (length == 0 || length > CONVERSION_LENGTH_MAX) return 0;
  size_t bytes = 0;
  for (size_t i = 0; i < length; ++i) {
    char one[2];
    size_t n = 0;
    if (codePage == 1252) {
      one[0] = sim::Cp1252Byte(text[i]);
      n = one[0] != '?' || text[i] == u'?' ? 1 : 0;
    } else if (codePage == 932) {
      n = sim::Cp932Bytes(text[i], one);
    }
    if (n == 0 || outBytes - bytes < n) return 0;
    for (size_t k = 0; k < n; ++k) out[bytes++] = one[k];
  }
  return bytes;
}

}  // namespace plat
