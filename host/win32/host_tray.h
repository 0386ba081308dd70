// The host in the notification area: its icon, what a click on it does,
// its menu, and the window that hides there instead of closing.
#pragma once
#include <windows.h>

#include "host/win32/desktop_shell.h"
#include "host/win32/host_commands.h"
#include "host/win32/host_view.h"

namespace host {

class HostTray {
 public:
  HostTray(HostCommands& menus, HostView& view) : menus_(menus), view_(view) {}
  HostTray(const HostTray&) = delete;
  HostTray& operator=(const HostTray&) = delete;

  // A new run of `window`: no balloon shown yet, no click pending.
  void Begin(HWND window);
  // Puts the icon up, its tip saying whether the hot keys are on and
  // whether the history is paused.
  void Add(bool hotKeysOn);
  // The history is paused or kept again: the menu's check and the tip say so.
  void SetHistoryPaused(bool paused);
  bool historyPaused() const { return historyPaused_; }
  // The icon's tip as it is now.
  const std::wstring& tip() const { return tip_; }
  // The shell (re)started and knows no icons (TaskbarCreated).
  void ShellRestarted(bool hotKeysOn);
  void Remove() { icon_.Remove(); }
  bool shown() const { return icon_.shown(); }

  // UWM_TRAY: a mouse message on the icon.
  void Clicked(UINT mouseMessage);
  // TIMER_TRAY_MENU: the icon's menu, a moment after its click. Returns
  // the chosen command, 0 for none.
  int Menu(bool hotKeysOn);
  // WM_CLOSE: true when the window hid in the notification area instead.
  bool HideOnClose();
  void ShowAndActivate();

 private:
  HostCommands& menus_;
  HostView& view_;
  HWND window_ = nullptr;
  TrayIcon icon_;
  std::wstring tip_;
  bool hotKeysOn_ = false;
  bool historyPaused_ = false;
  bool toldClosed_ = false;     // the balloon after the first close was shown
  bool doubleClicked_ = false;  // the icon's next button release ends a double click
};

}  // namespace host
