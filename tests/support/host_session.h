// Helpers for programs that drive the shipped host from another process in a
// Wine session: start the host and Wine's notepad, read the host's controls
// and the editor's text across the process boundary, close the host.
#pragma once
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/win32/host_ids.h"
#include "tests/support/program_run.h"
#include "tests/support/text_convert.h"
#include "tests/support/wine_desktop.h"

namespace wintest {

// A whole file's bytes; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return text;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
  fclose(f);
  return text;
}

inline std::wstring WideTextOf(HWND window) {
  const LRESULT n = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(n + 1, L'\0');
  SendMessageW(window, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(&text[0]));
  text.resize(wcslen(text.c_str()));
  return text;
}

// A list box item of another process, in UTF-8: the host's lists hold
// UTF-16 with every character.
// LB_GETTEXT takes no buffer size, and the host may replace the item between
// the two messages; its labels are a few dozen characters, so a buffer far
// larger than any of them cannot overrun, whatever the item says now.
inline std::string ListItem(HWND list, int index) {
  wchar_t wide[1024] = {};
  const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, index, 0);
  if (n == LB_ERR || n >= 512) return std::string();
  if (SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(wide)) == LB_ERR) return std::string();
  return textconv::Utf8(wide);
}

inline bool MenuVisible() {
  for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr))
    if (IsWindowVisible(w)) return true;
  return false;
}

// A popup menu of `owner`'s thread as another process sees it: whether its
// window is on screen, whether `owner` is the foreground window, and whether
// that thread runs the menu's own message loop (the system marks the thread
// as in menu mode once TrackPopupMenu has taken the keyboard and the mouse).
struct MenuState {
  bool visible = false;
  bool ownerInFront = false;
  bool tracking = false;
  bool ready() const { return visible && ownerInFront && tracking; }
  std::string Describe() const {
    return std::string("menu window ") + (visible ? "shown" : "not shown") + ", owner " +
           (ownerInFront ? "in front" : "not in front") + ", " + (tracking ? "menu loop running" : "no menu loop");
  }
};

inline MenuState MenuStateOf(HWND owner) {
  MenuState state;
  DWORD ownerPid = 0;
  const DWORD thread = GetWindowThreadProcessId(owner, &ownerPid);
  for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == ownerPid && IsWindowVisible(w)) state.visible = true;
  }
  state.ownerInFront = GetForegroundWindow() == owner;
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  // Windows names the owner as the menu's owner; Wine names the menu's own
  // window, which then also holds the mouse capture.
  char cls[16] = {};
  state.tracking = thread && GetGUIThreadInfo(thread, &info) && (info.flags & GUI_INMENUMODE) &&
                   (info.hwndMenuOwner == owner ||
                    (GetClassNameA(info.hwndMenuOwner, cls, sizeof cls) && strcmp(cls, "#32768") == 0));
  return state;
}

// The last `lines` lines of the host's log list, for a driver's report of a
// step that failed.
inline std::vector<std::string> HostLogTail(HWND host, int lines) {
  std::vector<std::string> tail;
  HWND list = GetDlgItem(host, host::ID_LOG);
  const int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
  for (int i = n > lines ? n - lines : 0; i < n; ++i) tail.push_back(ListItem(list, i));
  return tail;
}

// A new folder under the temporary folder, named for this process and
// moment, with its trailing backslash.
inline std::string TempFolder(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder =
      std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

// The window of a host started with --hidden, once its lists are filled:
// after its start, in which the stores come back. A hidden host never takes
// the foreground, so the editor keeps the keyboard for the hot keys.
inline HWND HiddenHostWindowOf(DWORD pid) {
  HWND window = nullptr;
  PumpUntil([&] {
    for (HWND w = FindWindowA(host::HOST_WINDOW_CLASS, nullptr); w && !window;
         w = FindWindowExA(nullptr, w, host::HOST_WINDOW_CLASS, nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid) window = w;
    }
    return window && SendMessageA(GetDlgItem(window, host::ID_BUFFERS), LB_GETCOUNT, 0, 0) == 9;
  }, 10000);
  return window;
}

// The same, once the host has finished starting and waits for input: a key
// sent while its thread is still busy with its start (the notification
// area, the window) may wait past the system's limit for the keyboard hook
// and then reach the editor without the hook.
inline HWND HiddenHostWindowOf(const PROCESS_INFORMATION& pi) {
  HWND window = HiddenHostWindowOf(pi.dwProcessId);
  if (window) WaitForInputIdle(pi.hProcess, 10000);
  return window;
}

// Brings `window` (of another process) to the front with `focus` as its
// keyboard focus, and waits until its thread has taken that in: the system
// changes the foreground at once, but the window's own thread activates it
// when it next reads its messages, and Wine's X11 driver then hands it the X
// focus, whose event that thread reads later still. A menu opened before
// that event has been read loses the foreground to it.
inline bool FocusAndSettle(HWND window, HWND focus, DWORD timeoutMs = 2000) {
  SetForegroundWindow(window);
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  const bool active = PumpUntil([&] {
    return GetForegroundWindow() == window && GetGUIThreadInfo(thread, &info) && info.hwndActive == window &&
           (!focus || info.hwndFocus == focus);
  }, timeoutMs);
  // Two round trips through its queue: the thread has read every event
  // that was there when it answered, the X focus among them.
  DWORD_PTR ignored = 0;
  for (int i = 0; i < 2; ++i) SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &ignored);
  return active && GetForegroundWindow() == window;
}

// The host and the editor as a driver sees them.
struct HostAndEditor {
  HWND host = nullptr;
  HANDLE hostProcess = nullptr;  // with query and synchronize rights; owned
  HWND notepad = nullptr;
  HWND edit = nullptr;
  HANDLE notepadProcess = nullptr;  // owned

  HWND List(int id) const { return GetDlgItem(host, id); }

  // Starts `hostExe` (with `arguments`) and waits for its visible main
  // window; false with `error` set when it does not come.
  bool StartHost(const std::string& hostExe, std::string& error, const std::string& arguments = std::string()) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::string command = "\"" + hostExe + "\"" + (arguments.empty() ? "" : " " + arguments);
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      error = "cannot start " + hostExe;
      return false;
    }
    const DWORD hostPid = pi.dwProcessId;
    CloseHandle(pi.hThread);
    hostProcess = pi.hProcess;
    PumpUntil([&] {
      for (HWND w = FindWindowA(host::HOST_WINDOW_CLASS, nullptr); w;
           w = FindWindowExA(nullptr, w, host::HOST_WINDOW_CLASS, nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == hostPid && IsWindowVisible(w)) host = w;
      }
      return host != nullptr;
    }, 10000);
    if (!host) {
      error = "the host window did not appear";
      return false;
    }
    // Its start activates its window; two round trips let it read the X
    // focus event of that before the editor is brought forward again.
    DWORD_PTR ignored = 0;
    for (int i = 0; i < 2; ++i) SendMessageTimeoutA(host, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored);
    return true;
  }

  bool StartNotepad(std::string& error) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    char command[] = "notepad.exe";
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
      error = "cannot start notepad";
      return false;
    }
    WaitForInputIdle(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    notepadProcess = pi.hProcess;
    PumpUntil([&] {
      notepad = FindWindowA("Notepad", nullptr);
      edit = notepad ? FindWindowExA(notepad, nullptr, "Edit", nullptr) : nullptr;
      return edit != nullptr;
    }, 10000);
    if (!edit) error = "notepad did not appear";
    return edit != nullptr;
  }

  // Side by side: the host on the left, the editor on the right.
  void Arrange() const {
    SetWindowPos(host, nullptr, 10, 10, 700, 600, SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(notepad, nullptr, 720, 10, 540, 600, SWP_NOZORDER | SWP_NOACTIVATE);
  }

  bool FocusEditor() const { return FocusAndSettle(notepad, edit); }

  void Release() {
    if (hostProcess) CloseHandle(hostProcess);
    if (notepadProcess) CloseHandle(notepadProcess);
    hostProcess = notepadProcess = nullptr;
  }
};

// Closes the host the way a user does and waits until it has exited.
inline bool QuitHost(DWORD timeoutMs = 5000) {
  HWND window = FindWindowA(host::HOST_WINDOW_CLASS, nullptr);
  if (!window) return true;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  // Closing the window only hides it; Exit ends the host.
  PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  const bool ended = process && WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
  if (process) CloseHandle(process);
  return ended;
}

}  // namespace wintest
