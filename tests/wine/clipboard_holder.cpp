// A second process that holds the clipboard open, as a slow application
// does, until the test lets it go.
//   clipboard_holder <ready-event> <release-event>
// Exit code 0 when it held the clipboard and was released in time.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
  if (!ready || !release) return 3;
  // With a window: Wine lets two opens without one share the clipboard.
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window || !OpenClipboard(window)) return 4;
  SetEvent(ready);
  const DWORD waited = WaitForSingleObject(release, 30000);
  CloseClipboard();
  return waited == WAIT_OBJECT_0 ? 0 : 5;
}
