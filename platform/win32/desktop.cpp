// Foreground window, processes and a thread timer (user32, kernel32).
#include <windows.h>

#include "platform/desktop.h"

namespace {

// The one timer of this thread's requests, and the work it runs.
UINT_PTR soonTimer = 0;
void (*soonWork)() = nullptr;

void CALLBACK SoonTimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (id == soonTimer) soonTimer = 0;
  if (soonWork) soonWork();
}

}  // namespace

namespace plat {

WindowHandle ForegroundWindow() { return GetForegroundWindow(); }

uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

bool ProcessAlive(uint32_t processId) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
  if (!process) return false;
  const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  CloseHandle(process);
  return alive;
}

bool RunSoon(void (*work)()) {
  soonWork = work;
  if (soonTimer != 0) return true;
  // USER_TIMER_MINIMUM: the shortest wait the system offers, about 10 ms.
  soonTimer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, SoonTimerProc);
  return soonTimer != 0;
}

bool WindowAnswers(WindowHandle window, unsigned timeoutMs) {
  if (!window) return true;
  DWORD_PTR result;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &result) != 0;
}

}  // namespace plat
