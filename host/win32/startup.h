// What the host settles before it opens its window: where it lives, and
// its settings from the command line and CorvellaHost.ini. Every text here
// is UTF-8 (host_app_text.h).
#pragma once

#include <string>
#include <vector>

#include "host/win32/host_config.h"

namespace host {

struct Startup {
  HostConfig config;
  bool help = false;
  bool version = false;
  bool exit = false;
  std::string error;  // set when the command line cannot be followed
};

Startup PrepareStartup(const std::vector<std::string>& args);

// The arguments after the program's name, as the system has them in UTF-16.
std::vector<std::string> CommandLineArguments();

// `path` made absolute, as the system resolves it now; as it is when the
// system cannot.
std::string FullPath(const std::string& path);

// Why `folder` cannot hold the plug-ins: "does not exist", "is not a
// folder", or empty when it can.
std::string FolderProblem(const std::string& folder);

// The folder of the running program, with a trailing backslash.
std::string ProgramFolder();

// Text for the user of a program without a console: to standard output (or
// standard error) when there is one, as when started from a shell or with
// redirected output, else in a message box.
void ShowText(const std::string& text, bool isError);

}  // namespace host
