// Reading an input whole (mapped, or read to a buffer where mapping does not
// work or it is no regular file) and replacing a file by a new one beside it.
#include "tools/sqlfmt/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/sqlfmt/file_calls.h"

namespace fs = std::filesystem;

namespace {

std::string Errno() { return std::strerror(errno); }

// Reads all of a descriptor into `bytes`, refusing to go past the limit.
bool ReadStream(int fd, const std::string& name, Bytes* bytes, std::string* message) {
  std::vector<char>& b = bytes->buffer();
  std::size_t used = 0;
  for (;;) {
    if (b.size() - used < 65536) b.resize(std::max<std::size_t>(b.size() * 2, 1 << 20));
    long long n = ReadSome(fd, b.data() + used, b.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      *message = "cannot read '" + name + "': " + Errno();
      return false;
    }
    if (n == 0) break;
    used += std::size_t(n);
    if (used > std::size_t(RSTRING_MAX_LENGTH)) {
      *message = "'" + name + "' is longer than the " + FormatterLimit();
      return false;
    }
  }
  b.resize(used);
  return true;
}

}  // namespace

std::string FormatterLimit() { return std::to_string(RSTRING_MAX_LENGTH) + "-byte limit of the formatter"; }

Bytes::~Bytes() {
  if (mapped_) Unmap(mapped_, size_);
}

bool ReadInput(const std::string& name, bool isStdin, Bytes* bytes, struct stat* info, std::string* message) {
  if (isStdin) return ReadStream(0, name, bytes, message);
  int fd = OpenRead(name.c_str());
  if (fd < 0) {
    *message = "cannot open '" + name + "': " + Errno();
    return false;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { Close(fd); }
  } closer{fd};
  if (fstat(fd, info) != 0) {
    *message = "cannot read '" + name + "': " + Errno();
    return false;
  }
  if (S_ISDIR(info->st_mode)) {
    *message = "cannot read '" + name + "': " + std::strerror(EISDIR);
    return false;
  }
  if (!S_ISREG(info->st_mode)) return ReadStream(fd, name, bytes, message);
  // Refused before a byte is read: the counted string cannot hold it.
  if ((unsigned long long)info->st_size > (unsigned long long)RSTRING_MAX_LENGTH) {
    *message = "'" + name + "' is " + std::to_string((unsigned long long)info->st_size) + " bytes, past the " +
               FormatterLimit();
    return false;
  }
  std::size_t size = std::size_t(info->st_size);
  if (size > 0) {
    if (void* p = MapWhole(fd, size)) {
      bytes->Map(p, size);
      return true;
    }
  }
  // A file that grows while it is read is taken as far as it goes.
  return ReadStream(fd, name, bytes, message);
}

bool WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    long long w = WriteSome(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

bool Replace(const std::string& path, const std::vector<SqlPiece>& text, const struct stat& info,
             std::string* message) {
  static std::atomic<unsigned> serial{0};
  // A link is followed: the file it names gets the new text, the link stays.
  std::error_code linkError;
  fs::path target(path);
  if (fs::is_symlink(target, linkError)) target = fs::canonical(target, linkError);
  if (linkError) {
    *message = "cannot write '" + path + "': " + linkError.message() + "; left as it was";
    return false;
  }
  std::string dir = target.has_parent_path() ? target.parent_path().string() + "/" : std::string();
  std::string base = target.filename().string();
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = dir + "." + base + ".sqlfmt-" + std::to_string(ProcessId()) + "-" + std::to_string(serial++) + ".tmp";
    fd = CreateNew(temp.c_str());
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *message = "cannot write '" + path + "': cannot create a file beside it: " + Errno();
    return false;
  }
  bool ok = true;
  for (const SqlPiece& p : text)
    if (ok) ok = WriteAll(fd, p.text.c_str() + p.from, std::size_t(p.text.length() - p.from));
  std::string why;
  if (ok) {
    ok = FinishNewFile(fd, temp, info, &why);
  } else {
    why = Errno();
    Close(fd);
  }
  std::error_code ec;
  if (ok) {
    fs::rename(temp, target, ec);
    if (ec) {
      ok = false;
      why = ec.message();
    }
  }
  if (!ok) {
    fs::remove(temp, ec);
    *message = "cannot write '" + path + "': " + why + "; left as it was";
  }
  return ok;
}
