// Random bytes from the operating system's generator, for the archive's
// database key: never a seeded pseudo-random sequence.
#pragma once

#include <cstddef>

namespace archive {

// Fills `n` bytes; false when the system gives none.
bool RandomBytes(void* out, std::size_t n);

}  // namespace archive
