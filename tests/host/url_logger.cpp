// Stands in for the browser in host tests and the demo: registered as the
// shell's open command for http and https URLs, it appends the URL it was
// started with, as UTF-8 and one line each, to the file that
// CORVELLA_HOST_URL_LOG names. One WriteFile per line, so that a reader
// that waits for the line end never sees half a URL.
#include <windows.h>
#include <shellapi.h>

#include <string>

int main() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"CORVELLA_HOST_URL_LOG", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) return 3;
  const int size = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, nullptr, 0, nullptr, nullptr);
  std::string line(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, &line[0], size, nullptr, nullptr);
  line += '\n';
  LocalFree(argv);
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  const bool ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                  written == line.size();
  CloseHandle(file);
  return ok ? 0 : 5;
}
