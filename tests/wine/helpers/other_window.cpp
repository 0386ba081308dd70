// A window of another process for the keyboard tests: `other_window TITLE`
// shows a plain window; `other_window TITLE --unreadable` first takes every
// right on itself away from everyone, so that no other process can open it
// to read its integrity level, as a normal program cannot read an elevated
// one's. It lives until its window is closed or ten seconds have passed.
#include <windows.h>
#include <aclapi.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  if (argc > 2 && strcmp(argv[2], "--unreadable") == 0) {
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return 3;
    if (SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, &empty,
                        nullptr) != ERROR_SUCCESS)
      return 4;
  }
  HWND window = CreateWindowExA(0, "STATIC", argv[1], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 240, 160, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!window) return 5;
  const DWORD start = GetTickCount();
  while (IsWindow(window) && GetTickCount() - start < 10000) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_CLOSE || (msg.hwnd == window && msg.message == WM_CLOSE)) return 0;
      DispatchMessageA(&msg);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
  }
  return 0;
}
