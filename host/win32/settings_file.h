// CorvellaHost.ini as the host reads and writes it: the keys of its section
// [Corvella], through the wide profile functions, so that a value may hold
// any character. Those functions keep a file in the encoding it has: UTF-16
// for a file that starts with its byte-order mark, the ANSI code page for
// any other. So a file the host creates starts as UTF-16LE, and an 8-bit
// file (ANSI, or UTF-8 with its mark) that is to take a value the code page
// cannot hold becomes UTF-16LE first, with its text kept. An 8-bit file
// whose values fit stays as it is.
#pragma once

#include <optional>
#include <string>

namespace host {

class SettingsFile {
 public:
  // `path` (UTF-8): the file; empty: none, nothing is read or written.
  explicit SettingsFile(std::string path = std::string()) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  bool exists() const;

  // The key's value, unset when the file or the key is missing.
  std::optional<std::string> Read(const char* key) const;
  // Writes key=value (both UTF-8); false with `error` set when the file
  // could not be written. `converted` tells whether the file became UTF-16
  // for it.
  bool Write(const char* key, const std::string& value, std::string& error, bool* converted = nullptr) const;

 private:
  std::string path_;
};

}  // namespace host
