// Runs command lines through the shell as a user or a script types them, and
// keeps a scratch folder for each test, for the tests of the Linux-side
// programs and packages.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "tests/support/scratch_dir.h"

namespace shelltest {

// An environment variable, empty when it is not set.
inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

inline bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A whole file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Quoted for the shell: every ' closed, escaped and reopened.
inline std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct ShellRun {
  int status = -1;  // the exit code; -1 when the shell did not start or did not exit
  std::string out;
};

// `command` run by /bin/sh, what it writes to standard output collected.
inline ShellRun Shell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The same with the last command's standard error in `out` as well: the
// messages of a failure go into the test's own message.
inline ShellRun ShellWithErrors(const std::string& command) { return Shell(command + " 2>&1"); }

// The scratch folder of tests/support/scratch_dir.h.
using testdir::ScratchDir;

}  // namespace shelltest
