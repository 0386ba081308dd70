// corvella-sqlfmt's file work: an input's bytes, mapped or read, refused
// past the formatter's limit, and a file's new text put in its place
// atomically.
#ifndef CORVELLA_SQLFMT_FILES_H
#define CORVELLA_SQLFMT_FILES_H

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "plugins/sql/sql_formatter.h"

// "N-byte limit of the formatter", for the messages about a text too long.
std::string FormatterLimit();

// The bytes of one input: a mapping of the file where that works, else a
// buffer of its own.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes();
  const char* data() const { return mapped_ ? static_cast<const char*>(mapped_) : buffer_.data(); }
  std::size_t size() const { return mapped_ ? size_ : buffer_.size(); }
  std::vector<char>& buffer() { return buffer_; }
  void Map(void* p, std::size_t n) {
    mapped_ = p;
    size_ = n;
  }

 private:
  void* mapped_ = nullptr;
  std::size_t size_ = 0;
  std::vector<char> buffer_;
};

// The bytes of the file `name`, or of standard input when `isStdin` (`name`
// then only for messages), and what fstat says of a file; false with a
// message when it cannot be read or is longer than the formatter takes.
bool ReadInput(const std::string& name, bool isStdin, Bytes* bytes, struct stat* info, std::string* message);

// Writes all `n` bytes to a descriptor; false (errno says why) when it cannot.
bool WriteAll(int fd, const char* p, std::size_t n);

// Gives the file at `path` (or the one a link there names) the new text,
// with the owner and permissions `info` says it has: a new file beside it,
// then a rename over it. A reader sees the old text or the new, never a
// part, and a failure leaves the old one as it was (false, with a message).
bool Replace(const std::string& path, const std::vector<SqlPiece>& text, const struct stat& info,
             std::string* message);

#endif
