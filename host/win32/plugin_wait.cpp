// The wait for a plug-in's call; see plugin_wait.h.
#include "host/win32/plugin_wait.h"

#include "host/win32/host_app_text.h"

namespace host {
namespace {

// How long a call runs before the host says it is working.
constexpr DWORD WORKING_AFTER_MS = 1000;
// How often the wait looks at the clock and, without its hot key, at Escape.
constexpr DWORD TICK_MS = 50;
// The id of Escape as the host's hot key during a long call.
constexpr int ESCAPE_HOT_KEY = 0x0C01;

}  // namespace

std::string PluginWait::WorkingText(const std::string& title) {
  return "Plug-in \"" + title + "\" is working (Escape gives it up)";
}

WaitEnd PluginWait::operator()(HANDLE done) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD got = MsgWaitForMultipleObjects(1, &done, FALSE, TICK_MS, QS_ALLINPUT);
    if (got == WAIT_OBJECT_0) return WaitEnd::FINISHED;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        // For the message loop further out, which ends the host.
        PostQuitMessage(static_cast<int>(msg.wParam));
        return WaitEnd::HOST_ENDING;
      }
      if (msg.message == WM_HOTKEY && msg.hwnd == window_ && msg.wParam == ESCAPE_HOT_KEY) return WaitEnd::GIVEN_UP;
      if (IsDialogMessageW(window_, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      // Exit chosen meanwhile: the window is gone, and so is the call.
      if (!IsWindow(window_)) return WaitEnd::HOST_ENDING;
    }
    if (!IsWindow(window_)) return WaitEnd::HOST_ENDING;
    if (!working_ && GetTickCount() - start >= WORKING_AFTER_MS) ShowWorking();
    // Another program holds Escape as its hot key: the key is read as it is.
    if (working_ && !escapeRegistered_ && (GetAsyncKeyState(VK_ESCAPE) & 0x8000)) return WaitEnd::GIVEN_UP;
  }
}

void PluginWait::ShowWorking() {
  working_ = true;
  statusBefore_ = view_.status();
  const std::string text = WorkingText(title_);
  view_.SetStatus(text);
  view_.Log(text);
  escapeRegistered_ = RegisterHotKey(window_, ESCAPE_HOT_KEY, 0, VK_ESCAPE) != FALSE;
  // A notice of its own beside the pointer: the host's window may be hidden,
  // and the application in front keeps the keyboard (no activation).
  const std::wstring wide = Wide(text);
  notice_.reset(CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"STATIC", wide.c_str(),
                                WS_POPUP | WS_BORDER | SS_CENTER | SS_CENTERIMAGE, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
  if (!notice_) return;
  const HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageW(notice_.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  RECT size = {0, 0, 0, 0};
  {
    WindowDc dc(notice_.get());
    if (dc.get()) {
      const HGDIOBJ old = SelectObject(dc.get(), font);
      DrawTextW(dc.get(), wide.c_str(), -1, &size, DT_CALCRECT | DT_SINGLELINE);
      SelectObject(dc.get(), old);
    }
  }
  POINT at = {0, 0};
  GetCursorPos(&at);
  SetWindowPos(notice_.get(), HWND_TOPMOST, at.x + 16, at.y + 16, size.right + 16, size.bottom + 10,
               SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void PluginWait::Quiet() {
  if (escapeRegistered_) UnregisterHotKey(window_, ESCAPE_HOT_KEY);
  escapeRegistered_ = false;
  notice_.reset();
  // The status line as it was, unless something else has said a word since.
  if (working_ && IsWindow(window_) && view_.status() == WorkingText(title_)) view_.SetStatus(statusBefore_);
  working_ = false;
}

}  // namespace host
