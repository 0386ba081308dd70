// Stands in for the browser: the shell starts it for an http or https URL,
// and it writes the command line it was given, as UTF-16, to the file that
// CORVELLA_URL_LOG names. The file appears whole or not at all, so that a
// test polling for it never reads half a line.
#include <windows.h>

#include <string>

int main() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetEnvironmentVariableW(L"CORVELLA_URL_LOG", path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 2;
  const std::wstring target = path;
  const std::wstring partial = target + L".part";
  const wchar_t* line = GetCommandLineW();
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const DWORD size = static_cast<DWORD>(lstrlenW(line) * sizeof(wchar_t));
  const bool ok = WriteFile(file, line, size, &written, nullptr) && written == size;
  CloseHandle(file);
  if (!ok || !MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return 4;
  return 0;
}
