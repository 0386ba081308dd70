// What a copy costs the shipped host's user-interface thread, with the
// history archive on: this program starts CorvellaHost.exe (beside it) on a
// settings file in a folder of its own, copies texts of about 250 bytes as
// another program does, one change after the other, each once the host has
// handed the one before to its archive, and asks the host for its window
// thread's time per clipboard change (UWM_HISTORY_QUERY), p50 and p99, and
// for how many of the copies are on the disk. With --pictures it copies
// 3840 x 2160 32-bit bitmaps (CF_DIB) instead, each once the host has kept
// the one before. Run under Wine:
//   scripts/wine-session.sh bash -c 'cd build/win32 && wine bin/bench_copy_cost.exe [--pictures] [copies]'
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// A screenshot-sized bitmap: a bottom-up 32-bit CF_DIB whose colours move
// with `n`, so that no two copies are the same picture.
constexpr int PICTURE_WIDTH = 3840, PICTURE_HEIGHT = 2160;
std::string Picture(int n) {
  BITMAPINFOHEADER header = {};
  header.biSize = sizeof header;
  header.biWidth = PICTURE_WIDTH;
  header.biHeight = PICTURE_HEIGHT;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  std::string block(sizeof header + size_t(PICTURE_WIDTH) * PICTURE_HEIGHT * 4, '\0');
  memcpy(&block[0], &header, sizeof header);
  auto* pixel = reinterpret_cast<uint32_t*>(&block[sizeof header]);
  for (int y = 0; y < PICTURE_HEIGHT; ++y)
    for (int x = 0; x < PICTURE_WIDTH; ++x)
      *pixel++ = 0xFF000000u | (uint32_t((x + n) & 0xFF) << 16) | (uint32_t((y * 3 + n) & 0xFF) << 8) |
                 uint32_t(((x ^ y) + n * 7) & 0xFF);
  return block;
}

bool Put(HWND owner, UINT format, const void* data, size_t bytes) {
  for (int attempt = 0; attempt < 500 && !OpenClipboard(owner); ++attempt) Sleep(2);
  if (!EmptyClipboard()) {
    CloseClipboard();
    return false;
  }
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!block) {
    CloseClipboard();
    return false;
  }
  memcpy(GlobalLock(block), data, bytes);
  GlobalUnlock(block);
  const bool ok = SetClipboardData(format, block) != nullptr;
  if (!ok) GlobalFree(block);
  CloseClipboard();
  return ok;
}

bool Copy(HWND owner, int n, bool pictures) {
  if (pictures) {
    const std::string picture = Picture(n);
    return Put(owner, CF_DIB, picture.data(), picture.size());
  }
  const std::wstring text = Text(n);
  return Put(owner, CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

struct Waiting {
  HWND host;
  host::HistoryQuery kept;  // the query whose ticket a copy moves
  LRESULT before;
  LRESULT ticket;
};

}  // namespace

int main(int argc, char** argv) {
  bool pictures = false;
  int copies = 0;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--pictures")
      pictures = true;
    else if (argv[i][0] != '-')
      copies = atoi(argv[i]);
  // A picture takes the host the better part of a second to encode.
  const int usual = pictures ? 100 : 2000;
  if (copies < 1 || copies > 4096) copies = usual;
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
  Waiting w{nullptr, pictures ? host::HISTORY_QUERY_PICTURE_KEPT : host::HISTORY_QUERY_KEPT, 0, 0};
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
    w.before = Ask(w.host, w.kept);
    if (!Copy(owner, i, pictures)) continue;
    if (WaitFor(pictures ? 30000 : 10000, [](void* c) {
          auto& w = *static_cast<Waiting*>(c);
          return (w.ticket = Ask(w.host, w.kept)) != w.before;
        }, &w))
      ++kept;
  }
  const DWORD elapsed = GetTickCount() - start;
  WaitFor(pictures ? 30000 : 5000, [](void* c) {
    auto& w = *static_cast<Waiting*>(c);
    return Ask(w.host, host::HISTORY_QUERY_COMMITTED) >= w.ticket;
  }, &w);
  const LRESULT p50 = Ask(w.host, host::HISTORY_QUERY_COPY_COST_P50), p99 = Ask(w.host, host::HISTORY_QUERY_COPY_COST_P99);
  const LRESULT heard = Ask(w.host, host::HISTORY_QUERY_CHANGES_HEARD);
  const bool committed = Ask(w.host, host::HISTORY_QUERY_COMMITTED) >= w.ticket;
  printf("%s: copies %d, kept %d, heard %ld changes in %lu ms; window thread per change: p50 %ld us, p99 %ld us; "
         "all on the disk: %s\n",
         pictures ? "3840 x 2160 32-bit pictures" : "texts", copies, kept, static_cast<long>(heard), elapsed, static_cast<long>(p50), static_cast<long>(p99),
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
