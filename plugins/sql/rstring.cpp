// The counted string's blocks: allocation, sharing, copy on write and growth.
#include "plugins/sql/rstring.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugins/sql/rstring_testing.h"

namespace {

// Caller errors abort with the condition's own text, in the form the C
// run-time's assert uses and written without blanks ("e>=b"), however the
// source happens to be laid out.
[[noreturn]] void AssertionFailed(const char* condition, int line) {
  char text[64];
  size_t n = 0;
  for (const char* c = condition; *c && n + 1 < sizeof text; ++c)
    if (*c != ' ') text[n++] = *c;
  text[n] = '\0';
  std::fprintf(stderr, "Assertion failed: %s, file rstring.cpp, line %d\n", text, line);
  std::fflush(stderr);
  std::abort();
}

#define RSTRING_ASSERT(condition) ((condition) ? (void)0 : AssertionFailed(#condition, __LINE__))

// A block holds the 12 header bytes and the terminator besides the text.
constexpr long long BLOCK_OVERHEAD = 13;

// Countdown of the test fault switch; negative when off.
int allocationsBeforeFailure = -1;

void CheckFault() {
  if (allocationsBeforeFailure < 0) return;
  if (allocationsBeforeFailure-- == 0) throw std::bad_alloc();
}

// The sizes are 32-bit fields: a text that does not fit one is out of memory
// as far as the string is concerned.
int CheckedLength(long long n) {
  if (n > RSTRING_MAX_LENGTH) throw rstring_too_long();
  return int(n);
}

}  // namespace

void rstring_fail_allocation_after(int n) { allocationsBeforeFailure = n < 0 ? -1 : n; }

char* rstring::new_block(int n) {
  RSTRING_ASSERT(n >= 0);
  const int size = CheckedLength(n) + int(BLOCK_OVERHEAD);
  CheckFault();
  void* memory = std::malloc(std::size_t(size));
  if (!memory) throw std::bad_alloc();
  block_header* h = static_cast<block_header*>(memory);
  h->length = n;
  h->capacity = size;
  h->references = 0;
  char* chars = static_cast<char*>(memory) + HEADER_SIZE;
  chars[n] = 0;
  return chars;
}

void rstring::take(char* chars) noexcept {
  chars_ = chars;
  ++header()->references;
}

void rstring::release() noexcept {
  block_header* h = header();
  if (h->references-- <= 1) std::free(h);
}

rstring::rstring() { take(new_block(0)); }

rstring::rstring(const char* s) {
  const std::size_t n = s ? std::strlen(s) : 0;
  if (n > std::size_t(INT_MAX)) throw rstring_too_long();
  take(new_block(CheckedLength((long long)n)));
  if (n) std::memcpy(chars_, s, n);
}

rstring::rstring(const char* b, const char* e) {
  RSTRING_ASSERT(e >= b);
  const std::ptrdiff_t n = e - b;
  if (n > std::ptrdiff_t(INT_MAX)) throw rstring_too_long();
  take(new_block(CheckedLength(n)));
  if (n) std::memcpy(chars_, b, std::size_t(n));
}

rstring::rstring(const rstring& other) noexcept { take(other.chars_); }

void* rstring::allocate_storage(std::size_t bytes) {
  CheckFault();
  void* memory = std::malloc(bytes);
  if (!memory) throw std::bad_alloc();
  return memory;
}

rstring rstring::pinned(void* storage, const char* p, int n) {
  RSTRING_ASSERT(n >= 0);
  block_header* h = static_cast<block_header*>(storage);
  h->length = CheckedLength(n);
  h->capacity = int(pinned_block_size(n));
  h->references = 1;
  char* chars = static_cast<char*>(storage) + HEADER_SIZE;
  if (n) std::memcpy(chars, p, std::size_t(n));
  chars[n] = 0;
  return rstring(chars, adopt_tag());
}

rstring& rstring::operator=(const rstring& other) noexcept {
  // Counting up first keeps a self-assignment from freeing the block.
  char* chars = other.chars_;
  ++reinterpret_cast<block_header*>(chars - HEADER_SIZE)->references;
  release();
  chars_ = chars;
  return *this;
}

rstring::~rstring() { release(); }

void rstring::set_length(int n) {
  RSTRING_ASSERT(n >= 0);
  block_header* h = header();
  if (h->references > 1) {
    char* chars = new_block(n);
    const int keep = h->length < n ? h->length : n;
    std::memcpy(chars, chars_, std::size_t(keep));
    std::memset(chars + keep, 0, std::size_t(n - keep));
    release();
    take(chars);
    return;
  }
  if (n == h->length) return;
  const long long needed = CheckedLength(n) + BLOCK_OVERHEAD;
  if (h->capacity < needed) {
    long long grown;
    if (h->capacity <= BLOCK_OVERHEAD)
      grown = needed;  // a block made for an empty string grows to fit exactly the first time
    else if (needed < 128)
      grown = 128;
    else
      grown = 2 * needed;
    // Doubling cannot go past what the 32-bit capacity field holds.
    if (grown > INT_MAX) grown = INT_MAX;
    resize_block(grown);
    h = header();
  }
  h->length = n;
  chars_[n] = 0;
}

void rstring::reserve(int n) {
  RSTRING_ASSERT(n >= 0);
  const long long needed = CheckedLength(n) + BLOCK_OVERHEAD;
  block_header* h = header();
  if (h->references <= 1 && h->capacity >= needed) return;
  const int old = h->length;
  if (h->references > 1) {
    char* chars = new_block(n > old ? n : old);
    std::memcpy(chars, chars_, std::size_t(old));
    release();
    take(chars);
    header()->length = old;
    chars_[old] = 0;
    return;
  }
  resize_block(needed);
}

// A private block moved to `bytes` of storage, its text kept; on failure the
// string is left as it was.
void rstring::resize_block(long long bytes) {
  CheckFault();
  void* memory = std::realloc(header(), std::size_t(bytes));
  if (!memory) throw std::bad_alloc();
  block_header* h = static_cast<block_header*>(memory);
  h->capacity = int(bytes);
  chars_ = static_cast<char*>(memory) + HEADER_SIZE;
}

void rstring::make_unique() {
  if (references() <= 1) return;
  const int n = length();
  char* chars = new_block(n);
  std::memcpy(chars, chars_, std::size_t(n));
  release();
  take(chars);
}

void rstring::assign(const char* p, int n) {
  RSTRING_ASSERT(n >= 0);
  if (inside_block(p)) {
    char* chars = new_block(n);
    std::memcpy(chars, p, std::size_t(n));
    release();
    take(chars);
    return;
  }
  set_length(n);
  if (n) std::memcpy(chars_, p, std::size_t(n));
}

void rstring::append_growing(const char* p, int n) {
  RSTRING_ASSERT(n >= 0);
  const int old = length();
  const int total = CheckedLength((long long)old + n);
  if (inside_block(p)) {
    char* chars = new_block(total);
    std::memcpy(chars, chars_, std::size_t(old));
    std::memcpy(chars + old, p, std::size_t(n));
    release();
    take(chars);
    return;
  }
  set_length(total);
  if (n) std::memcpy(chars_ + old, p, std::size_t(n));
}

void rstring::append(const rstring& s) {
  if (&s == this) {
    append(chars_, length());
    return;
  }
  const int old = length();
  const int n = s.length();
  set_length(CheckedLength((long long)old + n));
  if (n) std::memcpy(chars_ + old, s.chars_, std::size_t(n));
}

void rstring::append_growing(char c) {
  const int old = length();
  set_length(CheckedLength((long long)old + 1));
  chars_[old] = c;
}

void rstring::insert(int pos, const char* p, int n) {
  const int old = length();
  if (pos < 0 || pos > old || !p || *p == 0) return;
  RSTRING_ASSERT(n >= 0);
  const int total = CheckedLength((long long)old + n);
  if (inside_block(p)) {
    char* chars = new_block(total);
    std::memcpy(chars, chars_, std::size_t(pos));
    std::memcpy(chars + pos, p, std::size_t(n));
    std::memcpy(chars + pos + n, chars_ + pos, std::size_t(old - pos));
    release();
    take(chars);
    return;
  }
  set_length(total);
  std::memmove(chars_ + pos + n, chars_ + pos, std::size_t(old - pos));
  std::memcpy(chars_ + pos, p, std::size_t(n));
}
