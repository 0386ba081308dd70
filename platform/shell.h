// Handing a file or URL to the Windows shell, which starts the program that
// is registered for it (for a URL, the default web browser).
#pragma once
#include <cstdint>

#include "platform/handles.h"

namespace plat {

// The system's SW_SHOWNORMAL.
constexpr int SHOW_NORMAL = 1;

// ShellExecuteA: carries out `verb` on `file`. Any pointer argument may be
// null. Returns the shell's code, above 32 on success; the program it starts
// runs on its own, so success says nothing about what that program does.
intptr_t ShellExecuteFile(WindowHandle owner, const char* verb, const char* file, const char* parameters,
                          const char* directory, int show);

}  // namespace plat
