// What the host is started with: its settings and where its files are.
// Start-up settles it from the command line and CorvellaHost.ini; the
// window runs with it and keeps it up to date as settings change. Every
// path and text here is UTF-8.
#pragma once

#include <string>
#include <vector>

#include "host/host_logic.h"

namespace host {

struct HostConfig {
  Settings settings;
  std::string hookPath;                 // CorvellaHook.dll, full path
  std::string pluginFolder;             // absolute
  std::string programFolder;            // with a trailing backslash: the default plug-in folder
  std::string iniPath;                  // where changed settings go; empty: nowhere
  std::string storesPath;               // CorvellaStores.dat; empty: the stores are kept nowhere
  std::string historyPath;              // CorvellaHistory.db; empty: no history archive
  std::vector<std::string> startupLog;  // settings warnings, shown first
  bool quitOnClose = true;              // the end of the window ends the message loop
};

}  // namespace host
