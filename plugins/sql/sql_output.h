// The output of one formatting pass: characters go through a cursor straight
// into a block reserved for about as much text as the input, which becomes
// the result at the end. An append is then a compare and a store, where the
// string's own appends check its header and terminate it every time.
#ifndef CORVELLA_SQL_OUTPUT_H
#define CORVELLA_SQL_OUTPUT_H

#include <cstddef>
#include <cstring>

#include "plugins/sql/rstring.h"

namespace sql_layout {

class Output {
 public:
  explicit Output(std::size_t expected) {
    std::size_t n = expected + expected / 8 + 64;
    if (n > std::size_t(RSTRING_MAX_LENGTH)) n = std::size_t(RSTRING_MAX_LENGTH);
    block_.reserve(int(n));
    Refresh(0);
  }

  // Puts n bytes in front of everything the pass writes, out of its sight:
  // length(), last() and positions count from behind them. Only before
  // the first append.
  void Hold(const char* p, int n) {
    append(p, n);
    held_ = n;
    begin_ += n;
  }

  int length() const { return int(end_ - begin_); }
  const char* c_str() const { return begin_; }
  // The last character, or 0 when there is none yet.
  unsigned char last() const { return end_ == begin_ ? 0 : static_cast<unsigned char>(end_[-1]); }

  void append(char c) {
    if (end_ == limit_) Grow(1);
    *end_++ = c;
  }
  void append(const char* p, int n) {
    if (limit_ - end_ < n) Grow(std::size_t(n));
    std::memcpy(end_, p, std::size_t(n));
    end_ += n;
  }
  // Room for n more characters, written at the pointer returned and then
  // counted with advance().
  char* end(int n) {
    if (limit_ - end_ < n) Grow(std::size_t(n));
    return end_;
  }
  // The end of the room reserved so far: bytes up to it may be written
  // past the length, to be overwritten or left out.
  const char* limit() const { return limit_; }
  void advance(int n) { end_ += n; }
  void set_length(int n) { end_ = begin_ + n; }
  void insert(int pos, char c) {
    append(c);
    std::memmove(begin_ + pos + 1, begin_ + pos, std::size_t(end_ - begin_ - pos - 1));
    begin_[pos] = c;
  }
  rstring Finish() {
    block_.set_length(held_ + length());
    return block_;
  }

 private:
  // The string's own limit; the room doubles each time it runs out.
  void Grow(std::size_t n) {
    const std::size_t used = std::size_t(end_ - block_.data());
    if (n > std::size_t(RSTRING_MAX_LENGTH) - used) throw rstring_too_long();
    std::size_t room = 2 * std::size_t(limit_ - block_.data());
    if (room < used + n) room = used + n;
    if (room > std::size_t(RSTRING_MAX_LENGTH)) room = std::size_t(RSTRING_MAX_LENGTH);
    block_.set_length(int(used));
    block_.reserve(int(room));
    Refresh(used);
  }
  // `used` counts the held bytes too.
  void Refresh(std::size_t used) {
    begin_ = block_.data() + held_;
    end_ = block_.data() + used;
    limit_ = block_.data() + (block_.capacity() - BLOCK_OVERHEAD);
  }

  // What a block's capacity counts besides the characters: header and
  // terminator.
  static const int BLOCK_OVERHEAD = 13;

  rstring block_;
  int held_ = 0;
  char* begin_;
  char* end_;
  char* limit_;
};

}  // namespace sql_layout

#endif
