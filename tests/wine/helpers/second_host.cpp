// A second process attached to the hot-key library, for the tests of two
// hosts at once.
//   second_host exit-attached          attaches and exits without detaching
//   second_host host <ready> <release> a host that forwards every clipboard
//                                      change until released
// Exit code: 0x100, plus 1 when ClipInit gave 1, plus 2 (host) when its own
// history stayed empty — another process's hot keys are not its to run.
#include <windows.h>

#include <cstring>

#include "contract/hook_contract.h"
#include "contract/hook_exports.h"
#include "tests/support/wine_desktop.h"

namespace {

void (*clipBoardUpdated)() = nullptr;

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLIPBOARDUPDATE && clipBoardUpdated) {
    clipBoardUpdated();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  HMODULE module = LoadLibraryA("CorvellaHook.dll");
  if (!module) return 3;
  auto clipInit = wintest::Export<int (*)(HWND)>(module, hook_export::ClipInit);
  auto clipTerm = wintest::Export<void (*)()>(module, hook_export::ClipTerm);
  auto getBufferData = wintest::Export<char* (*)(int)>(module, hook_export::GetBufferData);
  clipBoardUpdated = wintest::Export<void (*)()>(module, hook_export::ClipBoardUpdated);
  if (!clipInit || !clipTerm || !getBufferData || !clipBoardUpdated) return 4;

  WNDCLASSA wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "CorvellaSecondHost";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  int code = 0x100;
  if (strcmp(argv[1], "exit-attached") == 0) {
    if (clipInit(window) == 1) code |= 1;
    ExitProcess(static_cast<UINT>(code));  // no ClipTerm: as a host that crashed
  }
  if (strcmp(argv[1], "host") != 0 || argc != 4) return 2;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[2]);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[3]);
  if (!ready || !release) return 3;
  AddClipboardFormatListener(window);
  if (clipInit(window) == 1) code |= 1;
  SetEvent(ready);
  for (;;) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &release, FALSE, 30000, QS_ALLINPUT);
    if (woke != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  if (getBufferData(HISTORY_NEWEST) == nullptr) code |= 2;
  clipTerm();
  return code;
}
