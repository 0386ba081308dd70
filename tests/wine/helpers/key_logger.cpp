// A low-level key log for looking at what the system sends a keyboard hook:
// `key_logger LOG [--swallow-caps]` shows a focused window and appends one
// line per event its WH_KEYBOARD_LL hook sees to the file LOG, as
//   <n> <down|up> vk=14 scan=3a flags=00 time=123456 extra=0 async=0001 toggled=0
// (flags are the event's LLKHF_ bits; async is GetAsyncKeyState of the key
// and toggled GetKeyState(VK_CAPITAL) & 1, both read inside the hook, that
// is before the event has changed them). With --swallow-caps the hook
// swallows every Caps Lock event that was not injected, as the hot-key
// library swallows the user's. It ends when its window is closed or after
// sixty seconds.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

HANDLE logFile = INVALID_HANDLE_VALUE;
bool swallowCaps = false;
HHOOK hook = nullptr;
unsigned events = 0;

LRESULT CALLBACK Hook(int code, WPARAM message, LPARAM lParam) {
  if (code < 0) return CallNextHookEx(hook, code, message, lParam);
  const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
  const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  char line[160];
  const int n = snprintf(line, sizeof line, "%u %s vk=%02lx scan=%02lx flags=%02lx time=%lu extra=%lu async=%04x toggled=%d\n",
                         ++events, down ? "down" : "up", event->vkCode, event->scanCode, event->flags, event->time,
                         static_cast<unsigned long>(event->dwExtraInfo),
                         static_cast<unsigned>(GetAsyncKeyState(static_cast<int>(event->vkCode)) & 0xffff),
                         GetKeyState(VK_CAPITAL) & 1);
  DWORD written = 0;
  if (n > 0) WriteFile(logFile, line, static_cast<DWORD>(n), &written, nullptr);
  if (swallowCaps && event->vkCode == VK_CAPITAL && !(event->flags & LLKHF_INJECTED)) return 1;
  return CallNextHookEx(hook, code, message, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (__argc < 2) return 2;
  swallowCaps = __argc > 2 && strcmp(__argv[2], "--swallow-caps") == 0;
  logFile = CreateFileA(__argv[1], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (logFile == INVALID_HANDLE_VALUE) return 3;
  hook = SetWindowsHookExA(WH_KEYBOARD_LL, Hook, instance, 0);
  if (!hook) return 4;
  HWND window = CreateWindowExA(0, "EDIT", "key logger", WS_OVERLAPPEDWINDOW | WS_VISIBLE | ES_MULTILINE, 40, 40, 400,
                                200, nullptr, nullptr, instance, nullptr);
  if (!window) return 5;
  SetForegroundWindow(window);
  SetFocus(window);
  const DWORD start = GetTickCount();
  while (IsWindow(window) && GetTickCount() - start < 60000) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  UnhookWindowsHookEx(hook);
  CloseHandle(logFile);
  return 0;
}
