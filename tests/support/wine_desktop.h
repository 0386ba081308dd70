// Helpers for tests on the real Windows desktop (under Wine with Xvfb):
// injected keys, a message pump that waits for a condition, and a focused
// edit control standing in for the user's application.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/clipboard_blocks.h"

namespace wintest {

// Pumps this thread's messages until `done` holds or `timeoutMs` has passed;
// returns whether it held. Never a fixed sleep: the wait ends as soon as the
// expected effect is there.
inline bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 3000) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (done()) return true;
    if (GetTickCount() - start > timeoutMs) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

// Pumps for a short while whatever happens: for checking that something does
// NOT happen, after a positive sentinel has already been seen.
inline void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}

// A DLL export as a typed function pointer. The detour through void(*)() is
// the one cast from FARPROC that compilers accept without a warning.
template <class Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

inline void InjectKey(WORD vk, bool up) {
  INPUT input = {};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof(INPUT));
}

inline void InjectTap(WORD vk) {
  InjectKey(vk, false);
  InjectKey(vk, true);
}

// Caps Lock held, the modifier (if any) and `vk` pressed and released,
// everything released again, all with SendInput: Wine cannot swallow a Caps
// Lock that comes from the X keyboard.
inline void CapsChord(WORD vk, WORD modifier = 0) {
  InjectKey(VK_CAPITAL, false);
  if (modifier) InjectKey(modifier, false);
  InjectTap(vk);
  if (modifier) InjectKey(modifier, true);
  InjectKey(VK_CAPITAL, true);
}

inline bool CapsLockToggled() { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

inline std::string WindowText(HWND window) {
  const int n = GetWindowTextLengthA(window);
  std::string text(n, '\0');
  if (n > 0) GetWindowTextA(window, &text[0], n + 1);
  return text;
}

// The clipboard's CF_TEXT, or "<none>" when it holds no text or cannot be opened.
inline std::string ClipboardText() {
  std::string text = "<none>";
  if (!OpenClipboard(nullptr)) return text;
  if (HANDLE block = GetClipboardData(CF_TEXT)) {
    if (const char* p = static_cast<const char*>(GlobalLock(block))) {
      text = p;
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return text;
}

inline bool SetClipboard(const std::string& text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  const bool ok = SetClipboardData(CF_TEXT, block) != nullptr;
  if (!ok) GlobalFree(block);
  CloseClipboard();
  return ok;
}

// Puts a file list on the clipboard as a file manager does: a DROPFILES
// header followed by the NUL-separated ANSI names and a final NUL.
inline bool SetClipboardFiles(const std::vector<std::string>& paths) {
  const std::string bytes = clipblock::FileListBlock(paths);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!block) return false;
  memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  if (!OpenClipboard(nullptr)) {
    GlobalFree(block);
    return false;
  }
  EmptyClipboard();
  const bool ok = SetClipboardData(CF_HDROP, block) != nullptr;
  if (!ok) GlobalFree(block);
  CloseClipboard();
  return ok;
}

// The user's application: a frame with one multi-line edit control that, as
// every real editor does, gives the keyboard back to its edit control
// whenever it is activated again (a host's menu takes the activation away and
// hands it back). An 8-bit application's windows unless `unicode`: made with
// the wide functions, its edit control keeps text that no code page holds.
class EditApp {
 public:
  explicit EditApp(bool unicode = false) {
    const DWORD style = WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    if (unicode) {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = &EditApp::Proc;
      wc.hInstance = instance;
      wc.lpszClassName = L"CorvellaUnicodeEditor";
      RegisterClassW(&wc);
      frame_ = CreateWindowExW(0, wc.lpszClassName, L"unicode editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 760, 340, 480,
                               300, nullptr, nullptr, instance, nullptr);
      edit_ = CreateWindowExW(0, L"EDIT", L"", style, 0, 0, 460, 260, frame_, nullptr, instance, nullptr);
    } else {
      WNDCLASSA wc = {};
      wc.lpfnWndProc = &EditApp::Proc;
      wc.hInstance = instance;
      wc.lpszClassName = "CorvellaTestEditor";
      wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
      RegisterClassA(&wc);
      frame_ = CreateWindowExA(0, wc.lpszClassName, "corvella test editor", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 760, 20,
                               480, 300, nullptr, nullptr, instance, nullptr);
      edit_ = CreateWindowExA(0, "EDIT", "", style, 0, 0, 460, 260, frame_, nullptr, instance, nullptr);
    }
    SetWindowLongPtrA(frame_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(edit_));
    Focus();
  }
  ~EditApp() { DestroyWindow(frame_); }
  EditApp(const EditApp&) = delete;
  EditApp& operator=(const EditApp&) = delete;

  HWND edit() const { return edit_; }
  void Focus() {
    SetForegroundWindow(frame_);
    SetFocus(edit_);
    PumpUntil([this] { return GetFocus() == edit_; }, 2000);
  }
  std::string Text() const { return WindowText(edit_); }
  void SetText(const std::string& text) { SetWindowTextA(edit_, text.c_str()); }
  void Select(int start, int end) { SendMessageA(edit_, EM_SETSEL, start, end); }
  void SelectAll() { Select(0, -1); }
  bool WaitForText(const std::string& expected, DWORD timeoutMs = 3000) {
    return PumpUntil([&] { return Text() == expected; }, timeoutMs);
  }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND edit = reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (edit && (message == WM_SETFOCUS || (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE))) {
      SetFocus(edit);
      return 0;
    }
    return IsWindowUnicode(window) ? DefWindowProcW(window, message, wParam, lParam)
                                   : DefWindowProcA(window, message, wParam, lParam);
  }

  HWND frame_ = nullptr;
  HWND edit_ = nullptr;
};

// A hidden host window that records the library's notifications.
class HostWindow {
 public:
  HostWindow() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &HostWindow::Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CorvellaTestHost";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "CorvellaTestHost", "host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~HostWindow() { DestroyWindow(window_); }
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  HWND window() const { return window_; }

  struct Note {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Note> notes;
  // Called for every WM_CLIPBOARDUPDATE once listening has been switched on.
  std::function<void()> onClipboardUpdate;

  void ListenToClipboard() { AddClipboardFormatListener(window_); }

  int Count(UINT message) const {
    int n = 0;
    for (const auto& note : notes) n += note.message == message;
    return n;
  }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<HostWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self && message == WM_CLIPBOARDUPDATE) {
      if (self->onClipboardUpdate) self->onClipboardUpdate();
      return 0;
    }
    if (self && message >= WM_USER && message < WM_USER + 200) {
      self->notes.push_back({message, wParam, lParam});
      return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
  }

  HWND window_ = nullptr;
};

}  // namespace wintest
