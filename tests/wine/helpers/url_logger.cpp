// Stands in for the browser (and the .ini editor) in the host, lookup and
// soak tests and the demo: registered as the shell's open command, it
// appends the command line it was started with, as UTF-8 and one line each,
// to the file that CORVELLA_URL_LOG names (tests/support/url_log.h reads it).
// One WriteFile per line, so that a reader that waits for the line end never
// sees half a command line.
#include <windows.h>

#include <string>

#include "tests/support/text_convert.h"
#include "tests/support/url_log.h"

int main() {
  char path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA(wintest::URL_LOG_VARIABLE, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  const std::string line = textconv::Utf8(std::wstring(GetCommandLineW())) + '\n';
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  const bool ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                  written == line.size();
  CloseHandle(file);
  return ok ? 0 : 5;
}
