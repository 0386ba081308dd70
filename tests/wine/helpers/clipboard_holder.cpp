// A second process that holds the clipboard open, as a slow application
// does, until the test lets it go; or, with "hung-owner", that owns the
// clipboard's content, renders it only on request, and stops answering.
//   clipboard_holder <ready-event> <release-event> [hung-owner]
// Exit code 0 when it held the clipboard and was released in time.
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const bool hungOwner = argc == 4 && strcmp(argv[3], "hung-owner") == 0;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
  if (!ready || !release) return 3;
  // With a window: Wine lets two opens without one share the clipboard.
  HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!window || !OpenClipboard(window)) return 4;
  if (hungOwner) {
    // Delayed rendering: whoever wants the text must ask this window, and
    // whoever empties the clipboard must tell it; it answers neither.
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, nullptr);
    CloseClipboard();
  }
  SetEvent(ready);
  const DWORD waited = WaitForSingleObject(release, 30000);
  if (!hungOwner) CloseClipboard();
  return waited == WAIT_OBJECT_0 ? 0 : 5;
}
