// What a copy costs the shipped host's user-interface thread, with the
// history archive on: this program starts CorvellaHost.exe (beside it) on a
// settings file in a folder of its own, copies texts of about 250 bytes as
// another program does, one change after the other, each once the host has
// handed the one before to its archive, and asks the host for its window
// thread's time per clipboard change (UWM_HISTORY_QUERY), p50 and p99, and
// for how many of the copies are on the disk. Run under Wine:
//   scripts/wine-session.sh bash -c 'cd build/win32 && wine bin/bench_copy_cost.exe [copies]'
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/win32/host_ids.h"

namespace {

std::string Folder() {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + "corvella-copy-cost-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

std::string ProgramFolder() {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  const std::string path(self, n);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

bool WaitFor(DWORD timeoutMs, bool (*done)(void*), void* context) {
  const DWORD start = GetTickCount();
  while (!done(context)) {
    if (GetTickCount() - start > timeoutMs) return false;
    Pump();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
  return true;
}

LRESULT Ask(HWND host, host::HistoryQuery what) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(host, host::UWM_HISTORY_QUERY, what, 0, SMTO_NORMAL, 5000, &answer) ? answer : 0;
}

// A clipboard-sized text: words of a few letters, numbered so that no two
// copies are the same item.
std::wstring Text(int n) {
  static const wchar_t* const words[] = {L"select", L"the", L"order", L"of", L"customer", L"rows", L"where",
                                         L"status", L"is", L"open", L"and", L"total", L"exceeds", L"limit"};
  std::wstring text = L"copy " + std::to_wstring(n) + L":";
  for (unsigned i = 0; text.size() < 250; ++i) text += std::wstring(L" ") + words[(i * 7 + n) % 14];
  return text;
}

bool Copy(HWND owner, const std::wstring& text) {
  for (int attempt = 0; attempt < 500 && !OpenClipboard(owner); ++attempt) Sleep(2);
  if (!EmptyClipboard()) {
    CloseClipboard();
    return false;
  }
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  memcpy(GlobalLock(block), text.c_str(), bytes);
  GlobalUnlock(block);
  const bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  if (!ok) GlobalFree(block);
  CloseClipboard();
  return ok;
}

struct Waiting {
  HWND host;
  LRESULT before;
  LRESULT ticket;
};

}  // namespace

int main(int argc, char** argv) {
  int copies = 2000;
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') copies = atoi(argv[i]);
  if (copies < 1 || copies > 4096) copies = 2000;
  const std::string folder = Folder(), ini = folder + "\\CorvellaHost.ini";
  FILE* f = fopen(ini.c_str(), "wb");
  if (!f) return 2;
  fprintf(f, "[Corvella]\r\nPluginFolder=%s\r\n", folder.c_str());
  fclose(f);

  std::string command = "\"" + ProgramFolder() + "CorvellaHost.exe\" --hidden \"--ini=" + ini + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 3;
  WaitForInputIdle(pi.hProcess, 10000);
  Waiting w{nullptr, 0, 0};
  WaitFor(10000, [](void* c) {
    auto& w = *static_cast<Waiting*>(c);
    w.host = FindWindowA(host::HOST_WINDOW_CLASS, nullptr);
    return w.host != nullptr;
  }, &w);
  if (!w.host) return 4;
  HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);

  int kept = 0;
  const DWORD start = GetTickCount();
  for (int i = 0; i < copies; ++i) {
    w.before = Ask(w.host, host::HISTORY_QUERY_KEPT);
    if (!Copy(owner, Text(i))) continue;
    if (WaitFor(10000, [](void* c) {
          auto& w = *static_cast<Waiting*>(c);
          return (w.ticket = Ask(w.host, host::HISTORY_QUERY_KEPT)) != w.before;
        }, &w))
      ++kept;
  }
  const DWORD elapsed = GetTickCount() - start;
  WaitFor(5000, [](void* c) {
    auto& w = *static_cast<Waiting*>(c);
    return Ask(w.host, host::HISTORY_QUERY_COMMITTED) >= w.ticket;
  }, &w);
  const LRESULT p50 = Ask(w.host, host::HISTORY_QUERY_COPY_COST_P50), p99 = Ask(w.host, host::HISTORY_QUERY_COPY_COST_P99);
  const LRESULT heard = Ask(w.host, host::HISTORY_QUERY_CHANGES_HEARD);
  const bool committed = Ask(w.host, host::HISTORY_QUERY_COMMITTED) >= w.ticket;
  printf("copies %d, kept %d, heard %ld changes in %lu ms; window thread per change: p50 %ld us, p99 %ld us; "
         "all on the disk: %s\n",
         copies, kept, static_cast<long>(heard), elapsed, static_cast<long>(p50), static_cast<long>(p99),
         committed ? "yes" : "no");
  PostMessageW(w.host, WM_COMMAND, host::IDM_EXIT, 0);
  WaitForSingleObject(pi.hProcess, 10000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  for (const char* file : {"CorvellaHost.ini", "CorvellaHistory.db", "CorvellaHistory.db-wal", "CorvellaHistory.db-shm",
                           "CorvellaHistory.key", "CorvellaStores.dat"})
    DeleteFileA((folder + "\\" + file).c_str());
  RemoveDirectoryA(folder.c_str());
  return kept == copies && committed && p99 > 0 ? 0 : 1;
}
