// The shell's ShellExecuteA (shell32).
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <shellapi.h>

#include "platform/shell.h"

namespace plat {

intptr_t ShellExecuteFile(WindowHandle owner, const char* verb, const char* file, const char* parameters,
                          const char* directory, int show) {
  // The HINSTANCE it returns is no handle at all, only a code kept in that
  // type for 16-bit compatibility.
  return reinterpret_cast<intptr_t>(ShellExecuteA(owner, verb, file, parameters, directory, show));
}

}  // namespace plat
