// The simulated shell: it records every ShellExecuteFile call, with copies of
// its texts (the shell keeps no pointer to them), and starts nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/handles.h"

namespace sim {

struct ShellCall {
  plat::WindowHandle owner;
  // nullopt where the caller passed a null pointer.
  std::optional<std::string> verb, file, parameters, directory;
  int show;
};

// Back to no calls recorded and no fault.
void ResetShell();

const std::vector<ShellCall>& ShellCalls();

// When set, every call fails as the shell does when nothing is registered
// for the file: with SE_ERR_NOASSOC (31). Otherwise calls return 42.
void FailShell(bool fail);

}  // namespace sim
