// The notification area's icon, its clicks and its menu; see host_tray.h.
#include "host/win32/host_tray.h"

#include "host/win32/host_app_text.h"
#include "host/win32/host_ids.h"

namespace host {
namespace {

constexpr UINT TRAY_MENU_DELAY_MS = 100;

}  // namespace

void HostTray::Begin(HWND window) {
  window_ = window;
  toldClosed_ = false;
  doubleClicked_ = false;
}

void HostTray::Add(bool hotKeysOn) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const int size = GetSystemMetrics(SM_CXSMICON);
  HICON icon =
      static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_CORVELLA), IMAGE_ICON, size, size, LR_SHARED));
  if (!icon) icon = LoadIcon(nullptr, IDI_APPLICATION);
  const std::wstring tip = hotKeysOn ? L"Corvella: hold Caps Lock for the hot keys" : L"Corvella: hot keys off";
  if (!icon_.Add(window_, UWM_TRAY, icon, tip)) view_.Log("No notification area: closing the window ends the host");
}

void HostTray::ShellRestarted(bool hotKeysOn) {
  Add(hotKeysOn);
  if (icon_.shown()) view_.Log("The notification-area icon is back");
}

void HostTray::ShowAndActivate() {
  ShowWindow(window_, IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(window_);
}

void HostTray::Clicked(UINT mouseMessage) {
  switch (mouseMessage) {
    case WM_LBUTTONUP:
      // The release that ends a double click is part of it.
      if (doubleClicked_) {
        doubleClicked_ = false;
        break;
      }
      if (IsWindowVisible(window_) && !IsIconic(window_))
        ShowWindow(window_, SW_HIDE);
      else
        ShowAndActivate();
      break;
    case WM_LBUTTONDBLCLK:
      // A double click opens, whatever its first click did.
      doubleClicked_ = true;
      ShowAndActivate();
      break;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
      // The click activates the shell's own window, and on some desktops
      // (Wine on X) that activation arrives after this message: a menu
      // opened now would lose the foreground to it and close at once.
      SetTimer(window_, TIMER_TRAY_MENU, TRAY_MENU_DELAY_MS, nullptr);
      break;
  }
}

int HostTray::Menu(bool hotKeysOn) {
  KillTimer(window_, TIMER_TRAY_MENU);
  if (menus_.menuOpen()) return 0;
  UniqueMenu menu(CreatePopupMenu());
  if (!menu) return 0;
  HMENU m = menu.get();
  AppendMenuW(m, MF_STRING, IDM_SHOW, L"&Show");
  AppendMenuW(m, MF_STRING | (AutostartEnabled() ? MF_CHECKED : MF_UNCHECKED), IDM_AUTOSTART, L"Start with &Windows");
  AppendMenuW(m, MF_STRING, IDM_OPEN_SETTINGS, L"Open settings &file");
  AppendMenuW(m, MF_STRING, IDM_ABOUT, L"&About Corvella");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, IDM_EXPORT_HISTORY, L"Ex&port history\u2026");
  AppendMenuW(m, MF_STRING, IDM_IMPORT_HISTORY, L"I&mport history\u2026");
  AppendMenuW(m, MF_STRING | (hotKeysOn ? MF_ENABLED : MF_GRAYED), IDM_CLEAR_STORES, L"Clear &history and buffers...");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING, IDM_EXIT, L"E&xit");
  // Show is what a click on the icon does.
  SetMenuDefaultItem(m, IDM_SHOW, FALSE);
  return menus_.ChooseFromMenu(std::move(menu), HostCommands::Target());
}

bool HostTray::HideOnClose() {
  if (!icon_.shown()) return false;
  ShowWindow(window_, SW_HIDE);
  view_.Log("Window hidden; the notification-area icon shows it, its Exit ends the host");
  // Once a run, so that a window that seems gone is not taken for a host that ended.
  if (!toldClosed_)
    toldClosed_ = icon_.Notify(L"Corvella is still running",
                               L"The hot keys stay on. Click this icon to show the window; Exit in its menu ends "
                               L"Corvella.");
  return true;
}

}  // namespace host
