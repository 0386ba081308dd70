// The simulated shell and the seam's ShellExecuteFile over it.
#include "platform/sim/shell.h"

#include "platform/shell.h"

namespace {

std::vector<sim::ShellCall> calls;
bool failShell = false;

std::optional<std::string> Copy(const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; }

}  // namespace

namespace sim {

void ResetShell() {
  calls.clear();
  failShell = false;
}

const std::vector<ShellCall>& ShellCalls() { return calls; }

void FailShell(bool fail) { failShell = fail; }

}  // namespace sim

namespace plat {

intptr_t ShellExecuteFile(WindowHandle owner, const char* verb, const char* file, const char* parameters,
                          const char* directory, int show) {
  calls.push_back({owner, Copy(verb), Copy(file), Copy(parameters), Copy(directory), show});
  return failShell ? 31 : 42;
}

}  // namespace plat
