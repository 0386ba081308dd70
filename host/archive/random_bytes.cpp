// Windows: rand_s (RtlGenRandom underneath, no <windows.h> needed).
// Elsewhere: getrandom.
#ifdef _WIN32
#define _CRT_RAND_S
#include <stdlib.h>
#else
#include <sys/random.h>
#include <cerrno>
#endif

#include "host/archive/random_bytes.h"

#include <cstring>

namespace archive {

// Fills the buffer in pieces, as one call may not cover it: with a four-byte unsigned int, 10
// bytes take rand_s three times (4, 4, 2). After a failure the buffer may be partly filled.
bool RandomBytes(void* out, std::size_t n) {
  auto* p = static_cast<unsigned char*>(out);
#ifdef _WIN32
  while (n > 0) {
    unsigned int r = 0;
    if (rand_s(&r) != 0) return false;
    const std::size_t take = n < sizeof r ? n : sizeof r;
    std::memcpy(p, &r, take);
    p += take, n -= take;
  }
  return true;
#else
  while (n > 0) {
    const ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      // A signal came before any byte did, so the same request is repeated.
      if (errno == EINTR) continue;
      return false;
    }
    p += got, n -= static_cast<std::size_t>(got);
  }
  return true;
#endif
}

}  // namespace archive
