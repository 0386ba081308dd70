// The simulated file-list query (DragQueryFileW) over a CF_HDROP block: the
// DROPFILES names parsed as the system reads them, ANSI names through code
// page 1252.
#include <cstring>

#include "tests/support/clipboard_blocks.h"
#include "platform/sim/clipboard_state.h"
#include "platform/sim/codepage.h"

namespace {

using simclip::Block;

// The names of a DROPFILES block. The list ends at an empty name or at the
// block's end; a name whose NUL lies past the end is not part of it.
std::vector<std::u16string> ParseDropFiles(const Block& block) {
  std::vector<std::u16string> names;
  if (block.size < clipblock::DROPFILES_SIZE) return names;
  const char* base = block.data.get();
  const size_t start = clipblock::ReadU32(base);
  const bool wide = clipblock::ReadU32(base + clipblock::DROPFILES_WIDE_OFFSET) != 0;
  size_t pos = start;
  while (pos < block.size) {
    std::u16string name;
    bool terminated = false;
    if (wide) {
      for (; pos + 1 < block.size; pos += 2) {
        const char16_t c = clipblock::Utf16LeUnit(base + pos);
        if (c == 0) {
          pos += 2;
          terminated = true;
          break;
        }
        name.push_back(c);
      }
    } else {
      const void* nul = memchr(base + pos, 0, block.size - pos);
      if (nul) {
        const size_t end = static_cast<const char*>(nul) - base;
        for (size_t i = pos; i < end; ++i) name.push_back(sim::Cp1252Character(static_cast<unsigned char>(base[i])));
        pos = end + 1;
        terminated = true;
      }
    }
    if (!terminated || name.empty()) break;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

namespace plat {

uint32_t QueryDropFile(GlobalHandle drop, uint32_t index, char16_t* buffer, uint32_t size) {
  Block* block = simclip::Find(drop);
  if (!block) return 0;
  if (!block->namesParsed) {
    block->names = ParseDropFiles(*block);
    block->namesParsed = true;
  }
  const auto& names = block->names;
  if (index == DROP_FILE_COUNT) return static_cast<uint32_t>(names.size());
  if (index >= names.size()) return 0;
  const std::u16string& name = names[index];
  if (!buffer) return static_cast<uint32_t>(name.size());
  if (size == 0) return 0;
  const size_t n = name.size() < size - 1 ? name.size() : size - 1;
  memcpy(buffer, name.data(), n * sizeof(char16_t));
  buffer[n] = u'\0';
  return static_cast<uint32_t>(n);
}

}  // namespace plat
