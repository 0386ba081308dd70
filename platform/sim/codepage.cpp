// The seam's ANSI code page on the simulated desktop: always 1252, the code
// page of an English or German Windows.
#include "platform/codepage.h"

#include "platform/sim/codepage.h"

namespace plat {

size_t AnsiToUtf8(const char* text, size_t length, char* out) { return sim::Cp1252ToUtf8(text, length, out); }

}  // namespace plat
