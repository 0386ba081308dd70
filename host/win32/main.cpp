// CorvellaHost.exe: settings, the main window, the message loop. The
// keyboard hook runs on this thread, so the loop must never block.
#include <windows.h>

#include <string>
#include <vector>

#include "host/win32/host_app.h"
#include "host/win32/startup.h"

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const host::Startup startup = host::PrepareStartup(args);
    if (!startup.error.empty()) {
      host::ShowText("CorvellaHost: " + startup.error + "\n", true);
      return 2;
    }
    if (startup.help) {
      host::ShowText(host::HelpText(), false);
      return 0;
    }
    host::HostApp app;
    if (!app.Start(startup.config)) {
      host::ShowText("CorvellaHost: the main window could not be created\n", true);
      return 1;
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    app.Stop();
    return 0;
  } catch (...) {
    host::ShowText("CorvellaHost: out of memory\n", true);
    return 1;
  }
}
