// The text transforms. The four that make a new text count first, allocate
// once at the final size and fill the result in one pass; the two case
// transforms work in place through the code page's tables.
#include "hook/transforms.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hook/heap.h"
#include "platform/ansi.h"

namespace {

constexpr char TAB = '\t';
constexpr char SPACE = ' ';
constexpr char CR = '\r';
constexpr char LF = '\n';

bool ShorterThanTwo(const char* text) { return text[0] == 0 || text[1] == 0; }

// The indent unit of a tabSize: the fill character and how many of them, or
// false when the unit is wider than MAX_TAB_SIZE. Unsigned negation, because
// -INT_MIN does not fit an int.
bool IndentUnit(int tabSize, char* fill, size_t* count) {
  const unsigned magnitude = tabSize < 0 ? 0u - static_cast<unsigned>(tabSize) : static_cast<unsigned>(tabSize);
  if (magnitude > static_cast<unsigned>(MAX_TAB_SIZE)) return false;
  *fill = tabSize < 0 ? TAB : SPACE;
  *count = magnitude;
  return true;
}

// Branch-free comparisons so that the compiler can vectorise the counts.
size_t CountCrLf(const char* s, size_t length) {
  size_t count = 0;
  for (size_t i = 1; i < length; ++i) count += static_cast<size_t>((s[i] == LF) & (s[i - 1] == CR));
  return count;
}

size_t CountLfTab(const char* s, size_t length) {
  size_t count = 0;
  for (size_t i = 1; i < length; ++i) count += static_cast<size_t>((s[i] == TAB) & (s[i - 1] == LF));
  return count;
}

// The LF of the next CR LF pair at or after `from`, or null. `text` is where
// the whole text starts: an LF there has no CR before it.
const char* NextCrLf(const char* text, const char* from, const char* end) {
  while (from < end) {
    const auto* lf = static_cast<const char*>(memchr(from, LF, static_cast<size_t>(end - from)));
    if (lf == nullptr) return nullptr;
    if (lf > text && lf[-1] == CR) return lf;
    from = lf + 1;
  }
  return nullptr;
}

char* Put(char* out, const char* from, size_t count) {
  memcpy(out, from, count);
  return out + count;
}

// Writes `unit` after the start of the text and after every CR LF pair:
// the common fill of IndentLines and AffixLines in front.
void WriteInFront(const char* text, size_t length, const char* unit, size_t unitLength, char* out) {
  const char* end = text + length;
  const char* from = text;
  out = Put(out, unit, unitLength);
  for (const char* lf = NextCrLf(text, text, end); lf != nullptr; lf = NextCrLf(text, lf + 1, end)) {
    out = Put(out, from, static_cast<size_t>(lf + 1 - from));
    out = Put(out, unit, unitLength);
    from = lf + 1;
  }
  out = Put(out, from, static_cast<size_t>(end - from));
  *out = 0;
}

// Allocates the result of `text` grown by `unitLength` bytes `copies` times;
// null when it is too large or the heap refuses.
char* AllocateResult(size_t length, size_t unitLength, size_t copies) {
  size_t size = 0;
  if (!TransformResultSize(length, unitLength, copies, &size)) return nullptr;
  return static_cast<char*>(HeapAllocate(size));
}

// ASCII letters by arithmetic, for the blocks of pure ASCII text when the
// code page's lower half is plain ASCII.
inline bool IsAsciiLetter(uint8_t b) { return static_cast<uint8_t>((b | 0x20) - 'a') < 26; }
constexpr uint8_t ASCII_CASE_BIT = 0x20;

// Bytes per block of the ASCII fast path: large enough for the compiler's
// vector loops to pay off, small enough that text with an occasional
// accented letter still takes it for the blocks around it.
constexpr size_t BLOCK = 64;

bool IsAsciiBlock(const uint8_t* p) {
  uint8_t bits = 0;
  for (size_t i = 0; i < BLOCK; ++i) bits |= p[i];
  return (bits & 0x80) == 0;
}

// Length of the character at p: 2 for a lead byte with a trail byte before
// `end`, else 1.
inline size_t CharLength(const plat::AnsiTable& t, const uint8_t* p, const uint8_t* end) {
  return (t.kind[*p] & plat::ANSI_LEAD) != 0 && p + 1 < end ? 2 : 1;
}

}  // namespace

bool TransformResultSize(size_t length, size_t unit, size_t copies, size_t* size) {
  size_t grown = 0;
  size_t total = 0;
  if (__builtin_mul_overflow(unit, copies, &grown)) return false;
  if (__builtin_add_overflow(length, grown, &total)) return false;
  if (__builtin_add_overflow(total, size_t{1}, &total)) return false;
  if (total > MAX_RESULT_SIZE) return false;
  *size = total;
  return true;
}

void InvertCase(char* text) {
  if (text == nullptr) return;
  const plat::AnsiTable& t = plat::AnsiCharTable();
  auto* p = reinterpret_cast<uint8_t*>(text);
  const uint8_t* end = p + strlen(text);
  while (p < end) {
    if (t.asciiCaseOnly && static_cast<size_t>(end - p) >= BLOCK && IsAsciiBlock(p)) {
      for (size_t i = 0; i < BLOCK; ++i) p[i] ^= IsAsciiLetter(p[i]) ? ASCII_CASE_BIT : 0;
      p += BLOCK;
      continue;
    }
    // One block (or the tail) a character at a time. A double-byte
    // character may run one byte past the block.
    const uint8_t* stop = static_cast<size_t>(end - p) >= BLOCK ? p + BLOCK : end;
    while (p < stop) {
      const size_t n = CharLength(t, p, end);
      if (n == 1) *p = t.inverted[*p];
      p += n;
    }
  }
}

void Capitalize(char* text) {
  if (text == nullptr) return;
  const plat::AnsiTable& t = plat::AnsiCharTable();
  auto* p = reinterpret_cast<uint8_t*>(text);
  const uint8_t* end = p + strlen(text);
  bool wordStart = true;
  while (p < end) {
    if (t.asciiCaseOnly && static_cast<size_t>(end - p) >= BLOCK && IsAsciiBlock(p)) {
      // A letter after a letter is lower case, any other letter upper case.
      // The block is copied so that the byte before each one is read as it
      // was, which lets the loop run in vector lanes.
      uint8_t in[BLOCK + 1];
      in[0] = wordStart ? SPACE : 'a';
      memcpy(in + 1, p, BLOCK);
      for (size_t i = 0; i < BLOCK; ++i) {
        const uint8_t b = in[i + 1];
        const uint8_t cased = IsAsciiLetter(in[i]) ? (b | ASCII_CASE_BIT) : (b & ~ASCII_CASE_BIT);
        p[i] = IsAsciiLetter(b) ? cased : b;
      }
      wordStart = !IsAsciiLetter(in[BLOCK]);
      p += BLOCK;
      continue;
    }
    const uint8_t* stop = static_cast<size_t>(end - p) >= BLOCK ? p + BLOCK : end;
    while (p < stop) {
      const size_t n = CharLength(t, p, end);
      if (n == 1 && (t.kind[*p] & plat::ANSI_ALPHA) != 0) {
        *p = wordStart ? t.upper[*p] : t.lower[*p];
        wordStart = false;
      } else {
        wordStart = true;
      }
      p += n;
    }
  }
}

char* IndentLines(char* text, int tabSize) {
  if (ShorterThanTwo(text)) return text;
  char fillChar = 0;
  size_t n = 0;
  if (!IndentUnit(tabSize, &fillChar, &n)) return text;
  const size_t length = strlen(text);
  const size_t pairs = CountCrLf(text, length);
  char* result = AllocateResult(length, n, pairs + 1);
  if (result == nullptr) return text;
  char fill[MAX_TAB_SIZE];
  memset(fill, fillChar, n);
  WriteInFront(text, length, fill, n, result);
  free(text);
  return result;
}

char* OutdentLines(char* text) {
  if (ShorterThanTwo(text)) return text;
  const size_t length = strlen(text);
  const size_t dropped = CountLfTab(text, length) + (text[0] == TAB ? 1 : 0);
  char* result = AllocateResult(length - dropped, 0, 0);
  if (result == nullptr) return text;
  const char* end = text + length;
  const char* from = text[0] == TAB ? text + 1 : text;
  char* out = result;
  for (const char* scan = text;;) {
    const auto* lf = static_cast<const char*>(memchr(scan, LF, static_cast<size_t>(end - scan)));
    if (lf == nullptr) break;
    if (lf + 1 < end && lf[1] == TAB) {
      out = Put(out, from, static_cast<size_t>(lf + 1 - from));
      from = lf + 2;
    }
    scan = lf + 1;
  }
  out = Put(out, from, static_cast<size_t>(end - from));
  *out = 0;
  free(text);
  return result;
}

namespace {

enum ByteClass : uint8_t { OTHER, BLANK, BREAK, END };

struct ByteClasses {
  uint8_t of[256];
  constexpr ByteClasses() : of() {
    of[0] = END;
    of[static_cast<uint8_t>(SPACE)] = of[static_cast<uint8_t>(TAB)] = BLANK;
    of[static_cast<uint8_t>(CR)] = of[static_cast<uint8_t>(LF)] = BREAK;
  }
};
constexpr ByteClasses CLASSES;

// Spaces that take column `col` to the next multiple of n. Tab steps are
// mostly powers of two, where a mask spares the division.
template <typename Count>
inline Count SpacesToNextStop(Count col, Count n) {
  const Count within = (n & (n - 1)) == 0 ? col & (n - 1) : col % n;
  return n - within;
}

// One walk of CollapseBlanks. Without an output it only counts; the two
// walks share this code so that the count always matches what is written.
// `col` is the output column; it matters only for space fill.
template <bool WRITE, typename Count>
Count WalkBlanks(const char* text, char fillChar, size_t n, char* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const bool tabs = fillChar == TAB;
  Count written = 0;
  Count col = 0;
  for (;;) {
    uint8_t cls = CLASSES.of[*p];
    if (cls == OTHER) {
      const uint8_t* start = p;
      do {
        if constexpr (WRITE) out[written + static_cast<size_t>(p - start)] = static_cast<char>(*p);
        cls = CLASSES.of[*++p];
      } while (cls == OTHER);
      const auto run = static_cast<Count>(p - start);
      written += run;
      col += run;
    }
    if (cls == END) break;
    if (cls == BREAK) {
      if constexpr (WRITE) out[written] = static_cast<char>(*p);
      ++written;
      ++p;
      col = 0;
      continue;
    }
    do ++p;
    while (CLASSES.of[*p] == BLANK);
    const Count spaces = tabs ? n : SpacesToNextStop(col, Count{n});
    if constexpr (WRITE) memset(out + written, fillChar, spaces);
    written += spaces;
    col += spaces;
  }
  if constexpr (WRITE) out[written] = 0;
  return written;
}

// The size CollapseBlanks needs, or false when it is too large. Every run of
// blanks becomes at most n bytes, so the result is no longer than length * n
// bytes; only when that bound passes MAX_RESULT_SIZE does the count need 64
// bits, which no text that fits in memory can overflow with n <= MAX_TAB_SIZE.
bool CollapsedSize(const char* text, size_t length, char fillChar, size_t n, size_t* size) {
  size_t bound = 0;
  if (!__builtin_mul_overflow(length, n, &bound) && bound < MAX_RESULT_SIZE) {
    return TransformResultSize(WalkBlanks<false, size_t>(text, fillChar, n, nullptr), 0, 0, size);
  }
  const uint64_t count = WalkBlanks<false, uint64_t>(text, fillChar, n, nullptr);
  if (count >= MAX_RESULT_SIZE) return false;
  return TransformResultSize(static_cast<size_t>(count), 0, 0, size);
}

}  // namespace

char* CollapseBlanks(char* text, int tabSize) {
  if (ShorterThanTwo(text) || tabSize == 0) return text;
  char fillChar = 0;
  size_t n = 0;
  if (!IndentUnit(tabSize, &fillChar, &n)) return text;
  const size_t length = strlen(text);
  size_t size = 0;
  if (!CollapsedSize(text, length, fillChar, n, &size)) return text;
  auto* result = static_cast<char*>(HeapAllocate(size));
  if (result == nullptr) return text;
  WalkBlanks<true, size_t>(text, fillChar, n, result);
  free(text);
  return result;
}

char* AffixLines(char* text, const char* affix, bool behind) {
  if (ShorterThanTwo(text)) return text;
  const size_t length = strlen(text);
  const size_t affixLength = strlen(affix);
  const size_t pairs = CountCrLf(text, length);
  // Behind, the text after the last pair gets none: exactly `pairs` copies.
  char* result = AllocateResult(length, affixLength, behind ? pairs : pairs + 1);
  if (result == nullptr) return text;
  if (!behind) {
    WriteInFront(text, length, affix, affixLength, result);
  } else {
    const char* end = text + length;
    const char* from = text;
    char* out = result;
    for (const char* lf = NextCrLf(text, text, end); lf != nullptr; lf = NextCrLf(text, lf + 1, end)) {
      out = Put(out, from, static_cast<size_t>(lf - 1 - from));
      out = Put(out, affix, affixLength);
      *out++ = CR;
      *out++ = LF;
      from = lf + 1;
    }
    out = Put(out, from, static_cast<size_t>(end - from));
    *out = 0;
  }
  free(text);
  return result;
}
