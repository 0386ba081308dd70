// A fresh folder of one test's own in the test framework's temporary folder,
// removed with all it holds when the object goes: other builds may run the
// same test at the same time. Portable: natively and cross-built.
#pragma once
#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>

namespace testdir {

class ScratchDir {
 public:
  ScratchDir() = default;
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }

  // Makes the folder, named `name` and an ending of this process and a
  // count; false when it cannot.
  bool Make(const std::string& name) {
    static std::atomic<unsigned> serial{0};
#ifdef _WIN32
    const long long pid = _getpid();
#else
    const long long pid = getpid();
#endif
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const std::string candidate =
          testing::TempDir() + name + "." + std::to_string(pid) + "." + std::to_string(++serial);
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        path_ = candidate;
        return true;
      }
      if (ec) return false;
    }
    return false;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testdir
