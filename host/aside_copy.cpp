// The aside copies; see aside_copy.h. Windows: the C run-time's _wrename,
// which is MoveFileEx without MOVEFILE_REPLACE_EXISTING and so fails on a
// name that is taken. Elsewhere: renameat2 with RENAME_NOREPLACE.
#include "host/aside_copy.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#endif

namespace host {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::u8path(path), ec) || ec == std::errc::permission_denied;
}

}  // namespace

std::string AsideName(const std::string& path, int n) {
  return path + ".bad" + (n ? "." + std::to_string(n) : std::string());
}

bool MoveWithoutReplacing(const std::string& from, const std::string& to, std::string& error, bool* taken) {
  if (taken) *taken = false;
  errno = 0;
#ifdef _WIN32
  const bool moved = _wrename(fs::u8path(from).c_str(), fs::u8path(to).c_str()) == 0;
#else
  const bool moved = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
#endif
  if (moved) return true;
  const int code = errno;
  // The C run-time of Windows says EACCES for a name that a folder has.
  if (taken) *taken = code == EEXIST || (code == EACCES && Exists(to));
  error = std::generic_category().message(code);
  return false;
}

std::string MoveAside(const std::string& path, std::string& error, const std::vector<std::string>& companions) {
  for (int n = 0; n < MAX_ASIDE_COPIES; ++n) {
    const std::string name = AsideName(path, n);
    bool free = !Exists(name);
    for (const std::string& suffix : companions) free = free && !Exists(name + suffix);
    if (!free) continue;
    bool taken = false;
    if (MoveWithoutReplacing(path, name, error, &taken)) return name;
    // Taken between the look and the move: the next name.
    if (!taken) return std::string();
  }
  error = "every name from " + AsideName(path, 0) + " to " + AsideName(path, MAX_ASIDE_COPIES - 1) + " is taken";
  return std::string();
}

}  // namespace host
