// What the new-text transforms share: the measures of a text, the indent unit
// of a tab size, the one allocation of a result at its final size, and the
// writer that fills it front to back. Templates over the character type:
// char for ANSI text, char16_t for UTF-16.
#pragma once
#include <cstddef>
#include <cstring>

#include "hook/heap.h"
#include "hook/transform_blocks.h"
#include "hook/transforms.h"

namespace transform {

template <typename C>
bool ShorterThanTwo(const C* text) {
  return text[0] == 0 || text[1] == 0;
}

// The indent unit of a tabSize: the fill character and how many of them, or
// false when the unit is wider than MAX_TAB_SIZE. Unsigned negation, because
// -INT_MIN does not fit an int.
inline bool IndentUnit(int tabSize, int* fill, size_t* count) {
  const unsigned magnitude = tabSize < 0 ? 0u - static_cast<unsigned>(tabSize) : static_cast<unsigned>(tabSize);
  if (magnitude > static_cast<unsigned>(MAX_TAB_SIZE)) return false;
  *fill = tabSize < 0 ? TAB : SPACE;
  *count = magnitude;
  return true;
}

// Room for `length` + `unit` * `copies` characters and the NUL; null when
// that is too large or the heap refuses. `chars` receives the size in
// characters.
template <typename C>
C* AllocateResult(size_t length, size_t unit, size_t copies, size_t* chars) {
  size_t bytes = 0;
  if (!TransformResultSize(length, unit, copies, sizeof(C), &bytes)) return nullptr;
  *chars = bytes / sizeof(C);
  return static_cast<C*>(HeapAllocate(bytes));
}

// A piece of at most this many bytes is moved in one fixed copy.
constexpr size_t WIDE_BYTES = 32;
// Lines are mostly longer: one fixed copy of this many bytes costs less than
// a call to copy the exact length.
constexpr size_t LINE_BYTES = 64;

// A text to put in many places (an indent, an affix, a tab step), with a
// copy padded to WIDE_BYTES for the writer's fixed copies.
template <typename C>
struct Unit {
  static constexpr size_t WIDE = WIDE_BYTES / sizeof(C);
  const C* text;
  size_t length;
  C padded[WIDE];

  Unit(const C* t, size_t n) : text(t), length(n), padded() { memcpy(padded, t, (n < WIDE ? n : WIDE) * sizeof(C)); }
};

// Writes the result front to back. Short pieces are moved in fixed copies
// that may run past the piece: the extra characters land in the result ahead
// of the write position and are overwritten by what follows, so every
// character ends up right. Near either end the exact length is copied.
template <typename C>
class Writer {
 public:
  static constexpr size_t WIDE = WIDE_BYTES / sizeof(C);
  static constexpr size_t LINE = LINE_BYTES / sizeof(C);

  // `size`: the result's room in characters, its NUL included.
  Writer(const C* text, size_t length, C* out, size_t size)
      : inEnd_(text + length + 1), out_(out), outEnd_(out + size) {}

  void Copy(const C* from, size_t count) { CopyIn<WIDE>(from, count); }
  void CopyLine(const C* from, size_t count) { CopyIn<LINE>(from, count); }

  void Put(const Unit<C>& unit, size_t count) {
    if (count <= WIDE && static_cast<size_t>(outEnd_ - out_) >= WIDE) {
      memcpy(out_, unit.padded, WIDE_BYTES);
    } else {
      memcpy(out_, unit.text, count * sizeof(C));
    }
    out_ += count;
  }
  void Put(const Unit<C>& unit) { Put(unit, unit.length); }

  // Whether the fast forms below may write pieces of the text that start at
  // or after `from` and end by `end`, with at most `units` characters of
  // units between them: a fixed copy at any such piece reads within the
  // text and writes within the result.
  bool Fits(const C* from, const C* end, size_t units) const {
    return inEnd_ - end >= static_cast<ptrdiff_t>(LINE) &&
           static_cast<size_t>(outEnd_ - out_) >= static_cast<size_t>(end - from) + units + LINE;
  }

  // Copy, CopyLine and Put without their checks, for pieces that Fits; the
  // unit is at most WIDE characters long.
  void FastCopy(const C* from, size_t count) {
    memcpy(out_, from, WIDE_BYTES);
    if (count > WIDE) memcpy(out_, from, count * sizeof(C));
    out_ += count;
  }
  void FastCopyLine(const C* from, size_t count) {
    memcpy(out_, from, LINE_BYTES);
    if (count > LINE) memcpy(out_, from, count * sizeof(C));
    out_ += count;
  }
  void FastPut(const Unit<C>& unit, size_t count) {
    memcpy(out_, unit.padded, WIDE_BYTES);
    out_ += count;
  }

  void Finish() { *out_ = 0; }

 private:
  template <size_t W>
  void CopyIn(const C* from, size_t count) {
    if (count <= W && static_cast<size_t>(inEnd_ - from) >= W && static_cast<size_t>(outEnd_ - out_) >= W) {
      memcpy(out_, from, W * sizeof(C));
    } else {
      memcpy(out_, from, count * sizeof(C));
    }
    out_ += count;
  }

  const C* inEnd_;
  C* out_;
  C* outEnd_;
};

// n fill characters as a unit, in a buffer of MAX_TAB_SIZE.
template <typename C>
struct Fill {
  C chars[MAX_TAB_SIZE];
  Fill(int fill, size_t n) {
    for (size_t i = 0; i < n; ++i) chars[i] = static_cast<C>(fill);
  }
};

}  // namespace transform
