// CorvellaHost.exe: settings, one instance, the main window, the message
// loop. The keyboard hook runs on this thread, so the loop must never block.
#include <windows.h>
#include <commctrl.h>

#include "host/win32/desktop_shell.h"
#include "host/win32/host_app.h"
#include "host/win32/host_app_text.h"
#include "host/win32/startup.h"

int main() {
  try {
    // From the system's UTF-16 command line: the 8-bit argv of the C run
    // time would have every path outside the ANSI code page broken.
    const host::Startup startup = host::PrepareStartup(host::CommandLineArguments());
    if (!startup.error.empty()) {
      host::ShowText("CorvellaHost: " + startup.error + "\n", true);
      return 2;
    }
    if (startup.help) {
      host::ShowText(host::HelpText(), false);
      return 0;
    }
    if (startup.version) {
      host::ShowText(host::VersionText(), false);
      return 0;
    }
    if (startup.exit) {
      // Run by an installer without a console: the exit code is the whole
      // answer, since a message box would stop an unattended install.
      return host::SingleInstance::AskRunningToExit(10000) ? 0 : 1;
    }
    // A second host would install a second keyboard hook: hand over to the
    // one that runs.
    host::SingleInstance instance;
    if (!instance.Claim()) {
      if (instance.ActivateFirst(5000, host::Wide(startup.config.iniPath))) return 0;
      host::ShowText("CorvellaHost: another CorvellaHost is running but does not answer\n", true);
      return 1;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    host::HostApp app;
    if (!app.Start(startup.config)) {
      host::ShowText("CorvellaHost: the main window could not be created\n", true);
      return 1;
    }
    instance.Publish(app.window());
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (app.PreTranslate(&msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    app.Stop();
    return 0;
  } catch (...) {
    host::ShowText("CorvellaHost: out of memory\n", true);
    return 1;
  }
}
