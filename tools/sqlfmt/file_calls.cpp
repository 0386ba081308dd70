// corvella-sqlfmt's file calls: Windows' C run-time or POSIX, the one place
// the tool tells them apart.
#include "tools/sqlfmt/file_calls.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A read or write of more than this is done in turns.
const std::size_t TURN = std::size_t(1) << 30;

std::size_t Turn(std::size_t n) { return n > TURN ? TURN : n; }

}  // namespace

#if defined(_WIN32)
#include <io.h>
#include <process.h>

void BinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

int OpenRead(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
int CreateNew(const char* path) { return _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE); }
long long ReadSome(int fd, char* p, std::size_t n) { return _read(fd, p, unsigned(Turn(n))); }
long long WriteSome(int fd, const char* p, std::size_t n) { return _write(fd, p, unsigned(Turn(n))); }
int Close(int fd) { return _close(fd); }
long ProcessId() { return long(_getpid()); }

void* MapWhole(int, std::size_t) { return nullptr; }
void Unmap(void*, std::size_t) {}

// The C run-time keeps only the read-only bit, and sets it on a closed file.
bool FinishNewFile(int fd, const std::string& path, const struct stat& like, std::string* why) {
  if (_close(fd) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  _chmod(path.c_str(), like.st_mode & (_S_IREAD | _S_IWRITE));
  return true;
}

#else
#include <sys/mman.h>
#include <unistd.h>

void BinaryStandardStreams() {}

int OpenRead(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }
int CreateNew(const char* path) { return open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }
long long ReadSome(int fd, char* p, std::size_t n) { return read(fd, p, Turn(n)); }
long long WriteSome(int fd, const char* p, std::size_t n) { return write(fd, p, Turn(n)); }
int Close(int fd) { return close(fd); }
long ProcessId() { return long(getpid()); }

void* MapWhole(int fd, std::size_t size) {
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

void Unmap(void* p, std::size_t size) { munmap(p, size); }

bool FinishNewFile(int fd, const std::string&, const struct stat& like, std::string* why) {
  bool ok = true;
  // The owner can be kept only by the owner's peers; the mode always.
  if (fchown(fd, like.st_uid, like.st_gid) != 0 && errno != EPERM) {
    ok = false;
    *why = std::string("cannot keep its owner: ") + std::strerror(errno);
  }
  if (ok && fchmod(fd, like.st_mode & 07777) != 0) {
    ok = false;
    *why = std::string("cannot keep its permissions: ") + std::strerror(errno);
  }
  if (ok && fsync(fd) != 0) {
    ok = false;
    *why = std::strerror(errno);
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    *why = std::strerror(errno);
  }
  return ok;
}

#endif
