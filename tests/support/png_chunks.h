// PNG bytes changed by the tests: a chunk's checksum made again, the
// header's size changed, a chunk put in after the header. Portable.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace pngchunk {

// CRC-32 (ISO 3309), as every PNG chunk carries over its type and data.
inline uint32_t Crc32(const char* p, std::size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= uint8_t(p[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

inline void PutBigEndian(std::string& b, std::size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<char>(v >> (24 - 8 * k));
}

// The PNG with its header's size changed (and its checksum made again).
inline std::string WithSize(std::string png, uint32_t w, uint32_t h) {
  PutBigEndian(png, 16, w);
  PutBigEndian(png, 20, h);
  PutBigEndian(png, 29, Crc32(png.data() + 12, 17));
  return png;
}

// The PNG with a chunk of `type` holding `data` put in right after its header.
inline std::string WithChunk(const std::string& png, const std::string& type, const std::string& data) {
  std::string chunk(4, '\0');
  PutBigEndian(chunk, 0, static_cast<uint32_t>(data.size()));
  chunk += type + data;
  chunk += std::string(4, '\0');
  PutBigEndian(chunk, chunk.size() - 4, Crc32(chunk.data() + 4, type.size() + data.size()));
  return png.substr(0, 33) + chunk + png.substr(33);
}

}  // namespace pngchunk
