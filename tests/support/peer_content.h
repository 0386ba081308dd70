// The blocks that the clipboard peer puts on the clipboard as its owner,
// made the same way by the peer and by the tests that check what comes back:
// a Unicode text of a given number of characters, a DIB of a given size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/clipboard_blocks.h"

namespace peer {

// CF_UNICODETEXT: `characters` letters and a NUL, 2 * characters + 2 bytes.
inline std::string OwnerText(size_t characters) {
  std::u16string text(characters, u'a');
  for (size_t i = 0; i < characters; ++i) text[i] = static_cast<char16_t>(u'a' + i % 26);
  return clipblock::Utf16LeBytes(text);
}

// CF_DIB of exactly `bytes` bytes: a BITMAPINFOHEADER for a 32-bit image one
// row high, and its bits (a last partial pixel when the size asks for one).
inline std::string OwnerImage(size_t bytes) {
  constexpr size_t HEADER = 40;
  std::string dib;
  clipblock::AppendU32(dib, HEADER);                                                 // biSize
  clipblock::AppendU32(dib, static_cast<uint32_t>(bytes > HEADER ? (bytes - HEADER) / 4 : 0));  // biWidth
  clipblock::AppendU32(dib, 1);                                                      // biHeight
  clipblock::AppendU32(dib, 1 | (32u << 16));                                        // biPlanes, biBitCount
  dib.resize(HEADER, '\0');                                                          // BI_RGB, the rest 0
  for (size_t i = HEADER; i < bytes; ++i) dib.push_back(static_cast<char>(i * 7));
  return dib;
}

}  // namespace peer
