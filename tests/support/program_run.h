// Runs a Windows program as a user or a script does and collects what it
// prints, for tests of the shipped programs under Wine.
#pragma once
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/wine_desktop.h"

namespace wintest {

struct ProgramRun {
  DWORD exitCode = 259;  // STILL_ACTIVE: it never ended
  std::string out, err;
};

// Starts `commandLine` with its standard output and error on pipes, calls
// `whileRunning` (may be empty) and waits up to 10 s for the end; a program
// that does not end by then is terminated with 99.
inline ProgramRun RunProgram(const std::string& commandLine,
                             const std::function<void(const PROCESS_INFORMATION&)>& whileRunning = {}) {
  ProgramRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  CreatePipe(&outRead, &outWrite, &inherit, 0);
  CreatePipe(&errRead, &errWrite, &inherit, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = outWrite;
  si.hStdError = errWrite;
  PROCESS_INFORMATION pi = {};
  std::string command = commandLine;
  const bool started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != FALSE;
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (started) {
    if (whileRunning) whileRunning(pi);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  // The program has ended, so all it wrote is in the pipe: read what is
  // there, without waiting for the pipe to close. A process it started may
  // hold the pipe's other end for longer: the session's desktop, which Wine
  // starts with the first program that opens a window and which inherits
  // that program's standard handles.
  const auto drain = [](HANDLE pipe, std::string& text) {
    char buffer[4096];
    for (DWORD ready = 0, n = 0; PeekNamedPipe(pipe, nullptr, 0, nullptr, &ready, nullptr) && ready > 0;) {
      if (!ReadFile(pipe, buffer, ready < sizeof buffer ? ready : sizeof buffer, &n, nullptr) || n == 0) break;
      text.append(buffer, n);
    }
    CloseHandle(pipe);
  };
  drain(outRead, run.out);
  drain(errRead, run.err);
  return run;
}

// The visible top-level window of class `windowClass` that process `pid`
// owns, waited for up to `timeoutMs`; null when none appeared.
inline HWND WaitForProcessWindow(DWORD pid, const char* windowClass, DWORD timeoutMs = 10000) {
  HWND window = nullptr;
  PumpUntil([&] {
    for (HWND w = FindWindowA(windowClass, nullptr); w && !window;
         w = FindWindowExA(nullptr, w, windowClass, nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid && IsWindowVisible(w)) window = w;
    }
    return window != nullptr;
  }, timeoutMs);
  return window;
}

// Text of a window in another process: WM_GETTEXT is carried across, while
// GetWindowText would not ask the other process.
inline std::string RemoteWindowText(HWND window) {
  const LRESULT n = SendMessageA(window, WM_GETTEXTLENGTH, 0, 0);
  std::string text(n + 1, '\0');
  SendMessageA(window, WM_GETTEXT, n + 1, reinterpret_cast<LPARAM>(&text[0]));
  text.resize(strlen(text.c_str()));
  return text;
}

// The value `name` of the current user's Run key (the programs started at
// logon), "(none)" when there is none.
inline std::string RunEntry(const char* name) {
  HKEY key;
  std::string value = "(none)";
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_QUERY_VALUE,
                    &key))
    return value;
  char text[1024] = {};
  DWORD size = sizeof text - 1, type = 0;
  if (!RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size)) value = text;
  RegCloseKey(key);
  return value;
}

}  // namespace wintest
