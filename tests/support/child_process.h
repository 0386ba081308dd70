// A helper program of the tests, started beside the test program with a
// pair of named events: it sets "ready" once it is in place and goes on
// until the test sets "release".
#pragma once
#include <windows.h>

#include <string>

namespace wintest {

class ChildProcess {
 public:
  // Starts `exe` (a file beside this test program) with `args` before the
  // two event names, or after them with `eventsFirst`, and waits for ready.
  ChildProcess(const std::string& exe, const std::string& args, bool eventsFirst = false) {
    const std::string tag = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial_);
    const std::string readyName = "corvella-ready-" + tag, releaseName = "corvella-release-" + tag;
    ready_ = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    release_ = CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str());
    const std::string path = Beside(exe);
    const std::string events = readyName + " " + releaseName;
    std::string command = "\"" + path + "\" " + (eventsFirst ? events + " " + args : args + " " + events);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process_)) {
      CloseHandle(process_.hThread);
      HANDLE waits[] = {ready_, process_.hProcess};
      ready_seen_ = WaitForMultipleObjects(2, waits, FALSE, 10000) == WAIT_OBJECT_0;
    }
  }
  ~ChildProcess() { Release(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool ready() const { return ready_seen_; }
  // Lets the child finish; its exit code, or -1.
  int Release() {
    if (!process_.hProcess) return -1;
    SetEvent(release_);
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process_.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(process_.hProcess, &code);
    CloseHandle(process_.hProcess);
    process_.hProcess = nullptr;
    CloseHandle(ready_);
    CloseHandle(release_);
    return static_cast<int>(code);
  }

  // Runs `exe` with `args` to its end; its exit code, or -1.
  static int Run(const std::string& exe, const std::string& args) {
    const std::string path = Beside(exe);
    std::string command = "\"" + path + "\" " + args;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
  }

 private:
  static std::string Beside(const std::string& exe) {
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, n);
    return path.substr(0, path.find_last_of("\\/") + 1) + exe;
  }

  static inline int serial_ = 0;
  HANDLE ready_ = nullptr, release_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool ready_seen_ = false;
};

}  // namespace wintest
