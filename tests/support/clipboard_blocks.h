// The byte layouts of clipboard blocks as Windows defines them, made in one
// place for the simulated desktop and for every test that puts a block on a
// clipboard, simulated or real: UTF-16LE text and file lists (DROPFILES).
// Portable: no <windows.h>, byte by byte whatever the host's byte order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace clipblock {

// DROPFILES: pFiles, pt.x, pt.y, fNC, fWide, four bytes each.
constexpr size_t DROPFILES_SIZE = 20;
constexpr size_t DROPFILES_WIDE_OFFSET = 16;

// The UTF-16 unit stored at `p`, low byte first.
inline char16_t Utf16LeUnit(const char* p) {
  return static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

inline void AppendUtf16Le(std::string& out, std::u16string_view text) {
  for (char16_t c : text) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
}

// The bytes of `text` and a NUL unit, as CF_UNICODETEXT holds it.
inline std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  AppendUtf16Le(bytes, text);
  bytes.append(2, '\0');
  return bytes;
}

// The text of `size` UTF-16LE bytes up to the first NUL unit; without one,
// up to the last whole unit.
inline std::u16string Utf16LeText(const char* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = Utf16LeUnit(data + i);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

inline uint32_t ReadU32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

inline void AppendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string DropFilesHeader(bool wide) {
  std::string out;
  AppendU32(out, DROPFILES_SIZE);
  for (int i = 0; i < 3; ++i) AppendU32(out, 0);
  AppendU32(out, wide ? 1 : 0);
  return out;
}

// A file list (CF_HDROP) as a file manager builds it: the DROPFILES header,
// each name with its NUL, and an empty name at the end; a list of none is
// that empty name alone. The 8-bit form holds ANSI names.
inline std::string FileListBlock(const std::vector<std::string>& names) {
  std::string bytes = DropFilesHeader(false);
  for (const auto& name : names) {
    bytes += name;
    bytes.push_back('\0');
  }
  if (names.empty()) bytes.push_back('\0');
  bytes.push_back('\0');
  return bytes;
}

inline std::string WideFileListBlock(const std::vector<std::u16string>& names) {
  std::string bytes = DropFilesHeader(true);
  for (const auto& name : names) {
    AppendUtf16Le(bytes, name);
    bytes.append(2, '\0');
  }
  if (names.empty()) bytes.append(2, '\0');
  bytes.append(2, '\0');
  return bytes;
}

}  // namespace clipblock
