// The seam's ANSI code page on the simulated desktop: always 1252, the code
// page of an English or German Windows.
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

}  // namespace plat
