// rstring: the SQL plug-in's reference-counted, copy-on-write byte string,
// with a printf-style append of its own (appendf.cpp).
//
// The object is nothing but a pointer to the first character of its block;
// the block's header (length, capacity, references, each a signed 32-bit
// field) lies directly in front of that character. "%#s" relies on that: it
// is handed c_str() and finds the length 12 bytes before it.
//
// Running out of memory throws std::bad_alloc; every operation then leaves
// the string as it was and leaks nothing. The plug-in entry catches it.
// A reversed range or a negative count is the caller's error and fails an
// assertion.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>

// The longest text a block can hold: its capacity, header and terminator
// included, is a signed 32-bit field.
constexpr int RSTRING_MAX_LENGTH = 0x7fffffff - 13;

// Thrown when a text would pass RSTRING_MAX_LENGTH. It is an allocation
// failure like any other to those who only care that the string could not
// grow, and tells the limit apart from an exhausted heap to those who report it.
class rstring_too_long : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return "text longer than a counted string holds"; }
};

class rstring {
 public:
  rstring();
  rstring(const char* s);
  rstring(const char* b, const char* e);
  rstring(const rstring& other) noexcept;
  rstring& operator=(const rstring& other) noexcept;
  ~rstring();

  int length() const noexcept { return header()->length; }
  const char* c_str() const noexcept { return chars_; }
  // Writable characters, for changes in place; only after make_unique(),
  // or the change shows through every copy that shares the block.
  char* data() noexcept { return chars_; }
  // Size of the whole block in bytes, header and terminator included.
  int capacity() const noexcept { return header()->capacity; }
  // How many rstring objects share this block.
  int references() const noexcept { return header()->references; }

  void make_unique();
  void assign(const char* p, int n);
  // Inline like append(char) when the block is private, has the room and
  // does not hold the source.
  void append(const char* p, int n) {
    block_header* h = header();
    if (n >= 0 && h->references <= 1 && n <= h->capacity - (HEADER_SIZE + 1) - h->length && !inside_block(p)) {
      if (n) std::memcpy(chars_ + h->length, p, std::size_t(n));
      h->length += n;
      chars_[h->length] = 0;
      return;
    }
    append_growing(p, n);
  }
  void append(const rstring& s);
  // Inline for the formatter's many single characters: a private block
  // with room takes the character without a call.
  void append(char c) {
    block_header* h = header();
    if (h->references <= 1 && h->capacity - (HEADER_SIZE + 1) > h->length) {
      chars_[h->length] = c;
      chars_[++h->length] = 0;
      return;
    }
    append_growing(c);
  }
  void insert(int pos, const char* p, int n);
  void set_length(int n);
  // Room for n characters: afterwards the block is private and holds that
  // many (terminator besides) without growing. Text and length stay.
  void reserve(int n);

  // A string whose block the caller lays out in storage of its own, of
  // pinned_block_size(n) bytes and aligned for the 32-bit header, instead of
  // on the heap: many strings then cost one allocation. The storage holds one
  // reference of its own, so no release ever frees the block; the caller
  // frees the storage once references() is back to that one.
  static rstring pinned(void* storage, const char* p, int n);
  // Heap storage for pinned blocks, from the same heap and failing the same
  // way (std::bad_alloc) as the blocks of other strings; freed with free().
  static void* allocate_storage(std::size_t bytes);
  static constexpr std::size_t pinned_block_size(int n) { return std::size_t(n) + HEADER_SIZE + 1; }

  // Returns the number of characters appended.
  int appendf(const char* format, ...);
  int vappendf(const char* format, va_list args);

 private:
  struct block_header {
    std::int32_t length;
    std::int32_t capacity;
    std::int32_t references;
  };
  static constexpr int HEADER_SIZE = 12;
  static_assert(sizeof(block_header) == HEADER_SIZE, "the block header is three 32-bit fields");

  block_header* header() const noexcept { return reinterpret_cast<block_header*>(chars_ - HEADER_SIZE); }
  bool inside_block(const char* p) const noexcept {
    // Addresses of unrelated objects compare reliably only as integers.
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(chars_);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(header()) + std::uintptr_t(capacity());
    return a >= first && a < end;
  }
  struct adopt_tag {};
  rstring(char* chars, adopt_tag) noexcept { take(chars); }
  void append_growing(char c);
  void append_growing(const char* p, int n);
  static char* new_block(int n);
  void resize_block(long long bytes);
  void take(char* chars) noexcept;
  void release() noexcept;
  int format_into_block(const char* format, va_list args, long long bound);

  char* chars_;
};

// The record that "%t" prints: a character pointer, a 32-bit length, and then
// the inline characters that are used when the pointer is null.
struct counted_text {
  const char* chars;
  std::int32_t length;
  // The inline characters start here and run on past the end of the struct
  // for as long as the record was built for.
  char inline_chars[1];
};
