// Notification-area icon, Run entry, single instance and DPI; see desktop_shell.h.
#include "host/win32/desktop_shell.h"

#include <shellapi.h>

#include <cwchar>

#include "host/host_logic.h"
#include "host/win32/host_app_text.h"
#include "host/win32/host_ids.h"
#include "host/win32/owned.h"

namespace host {
namespace {

// Newer than the oldest Windows the host runs on: looked up, not linked.
template <class Fn>
Fn User32Export(const char* name) {
  static HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name))) : nullptr;
}

constexpr wchar_t INSTANCE_BLOCK[] = L"Local\\CorvellaHost.Instance";

}  // namespace

bool TrayIcon::Add(HWND window, UINT callbackMessage, HICON icon, const std::wstring& tip) {
  window_ = window;
  callback_ = callbackMessage;
  icon_ = icon;
  tip_ = tip;
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = ICON_ID;
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = callback_;
  data.hIcon = icon_;
  wcsncpy(data.szTip, tip_.c_str(), sizeof data.szTip / sizeof data.szTip[0] - 1);
  // After a shell restart the old icon is gone; after a TaskbarCreated that
  // was not a restart it may still be there.
  shown_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE || Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
  return shown_;
}

void TrayIcon::SetTip(const std::wstring& tip) {
  tip_ = tip;
  if (!shown_) return;
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = ICON_ID;
  data.uFlags = NIF_TIP;
  wcsncpy(data.szTip, tip_.c_str(), sizeof data.szTip / sizeof data.szTip[0] - 1);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

bool TrayIcon::Notify(const std::wstring& title, const std::wstring& text) {
  if (!shown_) return false;
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = ICON_ID;
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = NIIF_INFO;
  wcsncpy(data.szInfoTitle, title.c_str(), sizeof data.szInfoTitle / sizeof data.szInfoTitle[0] - 1);
  wcsncpy(data.szInfo, text.c_str(), sizeof data.szInfo / sizeof data.szInfo[0] - 1);
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

void TrayIcon::Remove() {
  if (!shown_) return;
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof data;
  data.hWnd = window_;
  data.uID = ICON_ID;
  Shell_NotifyIconW(NIM_DELETE, &data);
  shown_ = false;
}

UINT TrayIcon::TaskbarCreatedMessage() {
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

std::wstring ProgramPathW() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    if (n == 0) return std::wstring();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

bool AutostartEnabled() {
  const UniqueKey key = OpenKey(HKEY_CURRENT_USER, AUTOSTART_KEY, KEY_QUERY_VALUE);
  if (!key) return false;
  wchar_t value[2 * MAX_PATH + 64] = {};
  DWORD size = sizeof value - sizeof value[0], type = 0;
  const bool read =
      RegQueryValueExW(key.get(), AUTOSTART_VALUE, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
          ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ);
  return read && IsAutostartFor(value, ProgramPathW());
}

bool SetAutostart(bool on, std::string& error, const std::wstring& iniFile) {
  LONG rc = ERROR_SUCCESS;
  if (const UniqueKey key = CreateKey(HKEY_CURRENT_USER, AUTOSTART_KEY, KEY_SET_VALUE, rc)) {
    if (on) {
      const std::wstring command = AutostartCommand(ProgramPathW(), iniFile);
      rc = RegSetValueExW(key.get(), AUTOSTART_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                          static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
      rc = RegDeleteValueW(key.get(), AUTOSTART_VALUE);
      if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    }
  }
  if (rc != ERROR_SUCCESS) error = ErrorText(static_cast<DWORD>(rc));
  return rc == ERROR_SUCCESS;
}

bool SingleInstance::Claim() {
  mapping_.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Shared), INSTANCE_BLOCK));
  const bool first = GetLastError() != ERROR_ALREADY_EXISTS;
  if (mapping_) view_.reset(MapViewOfFile(mapping_.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)));
  shared_ = static_cast<Shared*>(view_.get());
  // The process first, the window once it exists: a later start can tell a
  // host that is still starting from one that has ended.
  if (first && shared_) InterlockedExchange(&shared_->process, static_cast<LONG>(GetCurrentProcessId()));
  // Without the block there is no telling; running is better than refusing.
  return first || !shared_;
}

void SingleInstance::Publish(HWND window) {
  if (!shared_) return;
  InterlockedExchange(&shared_->process, static_cast<LONG>(GetCurrentProcessId()));
  InterlockedExchange(&shared_->window, static_cast<LONG>(reinterpret_cast<INT_PTR>(window)));
}

bool SingleInstance::ActivateFirst(DWORD timeoutMs, const std::wstring& settingsFile) {
  if (!shared_) return false;
  const DWORD start = GetTickCount();
  UniqueHandle first;
  for (;;) {
    const DWORD process = static_cast<DWORD>(InterlockedCompareExchange(&shared_->process, 0, 0));
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(InterlockedCompareExchange(&shared_->window, 0, 0)));
    if (window && IsWindow(window)) {
      // We were started by the user, so we may hand the foreground on.
      AllowSetForegroundWindow(process);
      if (!settingsFile.empty()) {
        COPYDATASTRUCT data = {COPYDATA_SETTINGS_FILE, static_cast<DWORD>(settingsFile.size() * sizeof(wchar_t)),
                               const_cast<wchar_t*>(settingsFile.data())};
        DWORD_PTR ignored = 0;
        // A first host that does not answer still gets the post below.
        SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 2000, &ignored);
      }
      return PostMessageW(window, UWM_SHOW_INSTANCE, 0, 0) != FALSE;
    }
    if (!first && process) {
      first.reset(OpenProcess(SYNCHRONIZE, FALSE, process));
      // No such process any more: a host that ended before its window.
      if (!first && GetLastError() == ERROR_INVALID_PARAMETER) return false;
    }
    const DWORD waited = GetTickCount() - start;
    if (waited > timeoutMs) return false;
    // The first host is still starting: it publishes once its window exists.
    // One that ends first never will.
    const DWORD tick = timeoutMs - waited < 20 ? timeoutMs - waited : 20;
    if (!first)
      Sleep(tick);
    else if (WaitForSingleObject(first.get(), tick) == WAIT_OBJECT_0)
      return false;
  }
}

bool SingleInstance::AskRunningToExit(DWORD timeoutMs) {
  const UniqueHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, INSTANCE_BLOCK));
  if (!mapping) return true;  // no host holds the block: none runs
  const UniqueView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(Shared)));
  const auto* shared = static_cast<const Shared*>(view.get());
  if (!shared) return false;
  const DWORD start = GetTickCount();
  const auto left = [&] {
    const DWORD spent = GetTickCount() - start;
    return spent < timeoutMs ? timeoutMs - spent : 0;
  };
  for (;;) {
    HWND window = reinterpret_cast<HWND>(static_cast<INT_PTR>(shared->window));
    const DWORD id = static_cast<DWORD>(shared->process);
    if (window && id) {
      const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
      if (!process) return true;  // it has ended already
      if (!PostMessageW(window, WM_COMMAND, IDM_EXIT, 0)) return WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0;
      return WaitForSingleObject(process.get(), left()) == WAIT_OBJECT_0;
    }
    // A host that is still starting publishes its window once it has one.
    if (left() == 0) return false;
    Sleep(20);
  }
}

UINT WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Export<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow && window) {
    if (const UINT dpi = getDpiForWindow(window)) return dpi;
  }
  const WindowDc screen(nullptr);
  const int dpi = screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 96;
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

UniqueFont CreateMessageFont(UINT dpi) {
  using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto forDpi = User32Export<ForDpiFn>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics = {};
  metrics.cbSize = sizeof metrics;
  if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
    return UniqueFont(CreateFontIndirectW(&metrics.lfMessageFont));
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return UniqueFont();
  // The system's metrics are for the system's DPI; scale them to this monitor.
  const UINT system = WindowDpi(nullptr);
  metrics.lfMessageFont.lfHeight =
      MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(system));
  return UniqueFont(CreateFontIndirectW(&metrics.lfMessageFont));
}

}  // namespace host
