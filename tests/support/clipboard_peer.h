// clipboard_peer.exe, the other program of the restore's tests and of the
// soak (a paste target, a clipboard listener or monitor, a copier), run
// beside the test program for as long as its owner lives.
#pragma once
#include <windows.h>

#include <string>

#include "tests/support/wine_desktop.h"

namespace wintest {

// `file` in the folder of this test program.
inline std::string Beside(const std::string& file) {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string path(self, n);
  return path.substr(0, path.find_last_of("\\/") + 1) + file;
}

// clipboard_peer.exe (or another helper, `exe`) with `args` (its parts are
// described in its source), ended with its owner.
class ClipboardPeer {
 public:
  explicit ClipboardPeer(const std::string& args, const std::string& exe = "clipboard_peer.exe") {
    std::string command = "\"" + Beside(exe) + "\" " + args;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started_ = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_);
    if (started_) CloseHandle(process_.hThread);
  }
  ~ClipboardPeer() {
    if (!started_) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hProcess);
  }
  ClipboardPeer(const ClipboardPeer&) = delete;
  ClipboardPeer& operator=(const ClipboardPeer&) = delete;
  bool started() const { return started_; }
  DWORD id() const { return process_.dwProcessId; }
  // Ends it now, from any thread; the destructor still waits for it.
  void Kill() const {
    if (started_) TerminateProcess(process_.hProcess, 0);
  }

 private:
  bool started_ = false;
  PROCESS_INFORMATION process_{};
};

// The peer's copier part (clipboard_peer copier) started from `exe` (a copy
// of clipboard_peer.exe under another name, for a program the host knows by
// its name), copying what it is told for as long as the object lives.
class Copier {
 public:
  explicit Copier(const std::string& exe = Beside("clipboard_peer.exe")) {
    std::string command = "\"" + exe + "\" copier";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process_))
      return;
    CloseHandle(process_.hThread);
    const std::string title = "Corvella copier " + std::to_string(process_.dwProcessId);
    PumpUntil([&] { return (window_ = FindWindowExA(HWND_MESSAGE, nullptr, "CorvellaClipboardPeer", title.c_str())); },
              10000);
  }
  ~Copier() {
    if (!process_.hProcess) return;
    TerminateProcess(process_.hProcess, 0);
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hProcess);
  }
  Copier(const Copier&) = delete;
  Copier& operator=(const Copier&) = delete;
  bool ready() const { return window_ != nullptr; }
  DWORD id() const { return process_.dwProcessId; }
  // Puts the lines of `spec` on the clipboard in one change (see
  // clipboard_peer.cpp); true once they are there.
  bool Copy(const std::string& spec) const {
    COPYDATASTRUCT data{0, static_cast<DWORD>(spec.size()), const_cast<char*>(spec.data())};
    DWORD_PTR answer = 0;
    return window_ && SendMessageTimeoutA(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000,
                                          &answer) &&
           answer == 1;
  }
  bool CopyText(const std::string& utf8) const { return Copy("text " + utf8); }

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

// The visible window of the peer's target part, found by its process; null
// when none shows within 10 s.
inline HWND TargetWindow(DWORD process) {
  HWND found = nullptr;
  PumpUntil([&] {
    for (HWND w = FindWindowW(L"CorvellaClipboardPeer", nullptr); w; w = FindWindowExW(nullptr, w, L"CorvellaClipboardPeer", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == process && IsWindowVisible(w)) found = w;
    }
    return found != nullptr;
  }, 10000);
  return found;
}

// The peer's target window brought to the front, once it has the keyboard
// focus; null when it does not show or take the focus.
inline HWND StartTarget(const ClipboardPeer& peer) {
  if (!peer.started()) return nullptr;
  HWND window = TargetWindow(peer.id());
  if (!window) return nullptr;
  SetForegroundWindow(window);
  // The target marks its window once it has the keyboard focus.
  if (!PumpUntil([&] { return GetForegroundWindow() == window && GetWindowLongPtrW(window, GWLP_USERDATA) == 1; }))
    return nullptr;
  return window;
}

// The target's text as the system keeps it: no message to a target that
// may be busy (a sent message would keep this thread, and a library's work
// on it, from its timers meanwhile).
inline std::wstring TargetText(HWND window) {
  wchar_t buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

}  // namespace wintest
