// A second process that holds a file open without sharing it, as a backup
// or a virus scanner may, until the test lets it go: no other process can
// read, replace, rename or delete it meanwhile.
//   file_holder <ready-event> <release-event> <file>
// Exit code 0 when it held the file and was released in time.
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
  if (!ready || !release) return 3;
  HANDLE file = CreateFileA(argv[3], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  SetEvent(ready);
  const DWORD waited = WaitForSingleObject(release, 30000);
  CloseHandle(file);
  return waited == WAIT_OBJECT_0 ? 0 : 5;
}
