// The host's place in the Windows shell: its notification-area icon, the
// current user's Run entry, one instance per session, and the monitor's
// scale. Each piece only talks to Windows; HostApp decides when.
#pragma once
#include <windows.h>

#include <string>

#include "host/win32/owned.h"

namespace host {

// One icon in the notification area, whose clicks arrive at `window` as
// `callbackMessage` with the mouse message in lParam. The shell forgets
// every icon when it restarts and then broadcasts TaskbarCreated; Add again.
class TrayIcon {
 public:
  static constexpr UINT ICON_ID = 1;

  TrayIcon() = default;
  ~TrayIcon() { Remove(); }
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Puts the icon up (again); false when the shell has no notification area.
  bool Add(HWND window, UINT callbackMessage, HICON icon, const std::wstring& tip);
  void SetTip(const std::wstring& tip);
  // A balloon at the icon, as the shell shows notifications.
  bool Notify(const std::wstring& title, const std::wstring& text);
  void Remove();
  bool shown() const { return shown_; }

  // The message the shell broadcasts to every top-level window when it has
  // (re)started.
  static UINT TaskbarCreatedMessage();

 private:
  HWND window_ = nullptr;
  UINT callback_ = 0;
  HICON icon_ = nullptr;
  std::wstring tip_;
  bool shown_ = false;
};

// The Run entry under HKEY_CURRENT_USER that starts the host at logon.
constexpr wchar_t AUTOSTART_KEY[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t AUTOSTART_VALUE[] = L"Corvella";

// The full path of the running program.
std::wstring ProgramPathW();
// Whether the Run entry starts this program.
bool AutostartEnabled();
// Writes or removes the Run entry; false (with the system's error in
// `error`) when the registry refused. `iniFile`: a settings file to start
// with, empty for the default one.
bool SetAutostart(bool on, std::string& error, const std::wstring& iniFile = std::wstring());

// One host per session: the first start claims a named block and publishes
// its window there; a later start finds the window through it.
class SingleInstance {
 public:
  SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when no other host holds the claim; this one then holds it.
  bool Claim();
  void Publish(HWND window);
  // For a start that found the claim taken: asks the first host to bring
  // its window forward, waiting up to `timeoutMs` for it to have one.
  // False when no window appeared in that time, or at once when the first
  // host ended without one. `settingsFile` (UTF-16, full path), when not
  // empty, goes first in a WM_COPYDATA (COPYDATA_SETTINGS_FILE), so that
  // the first host can say which settings stay in use.
  bool ActivateFirst(DWORD timeoutMs, const std::wstring& settingsFile = std::wstring());
  // For `--exit`, from any process of the session: asks the running host
  // to exit as its menu's Exit does, and waits up to `timeoutMs` for its
  // process to end, since only then are its program and DLLs free to be
  // replaced. True when no host runs any more.
  static bool AskRunningToExit(DWORD timeoutMs);

 private:
  struct Shared {
    volatile LONG window;  // HWND values fit in 32 bits, in 32- and 64-bit processes alike
    volatile LONG process;
  };
  UniqueHandle mapping_;
  UniqueView view_;
  Shared* shared_ = nullptr;  // the view, as what it holds
};

// The dots per inch of the monitor that `window` is on (96: 100 %).
UINT WindowDpi(HWND window);
// The system's message font for `dpi`; null when the system has none.
UniqueFont CreateMessageFont(UINT dpi);
inline int ScaleForDpi(int pixelsAt96, UINT dpi) { return MulDiv(pixelsAt96, static_cast<int>(dpi), 96); }

}  // namespace host
