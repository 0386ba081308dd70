// CorvellaHost.ini through the wide profile functions; see settings_file.h.
#include "host/win32/settings_file.h"

#include <windows.h>


#include "host/win32/host_app_text.h"
#include "host/win32/owned.h"

namespace host {
namespace {

constexpr wchar_t SECTION[] = L"Corvella";
// A default that no INI value can be, to tell a missing key from an empty one.
constexpr wchar_t UNSET[] = L"\x7f";
// The largest value the host reads: a path, with room to spare.
constexpr DWORD VALUE_UNITS = 4 * MAX_PATH;
constexpr char UTF8_MARK[] = "\xEF\xBB\xBF";
constexpr char UTF16LE_MARK[] = "\xFF\xFE";
// No settings file is larger; a larger one is not turned into UTF-16.
constexpr LONGLONG MAX_SETTINGS_BYTES = 1 << 20;

bool ReadBytes(const std::wstring& path, std::string& bytes, std::string& error) {
  const UniqueHandle file = OwnFileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size = {};
  if (!file || !GetFileSizeEx(file.get(), &size)) {
    error = ErrorText(GetLastError());
    return false;
  }
  if (size.QuadPart > MAX_SETTINGS_BYTES) {
    error = "it is larger than a settings file may be";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(size.QuadPart));
  DWORD read = 0;
  if (!bytes.empty() && (!ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size())) {
    error = ErrorText(GetLastError());
    return false;
  }
  return true;
}

// Writes `bytes` beside `path` and moves them over it: a host stopped
// midway leaves the old file or the new one.
bool ReplaceWith(const std::wstring& path, const std::string& bytes, DWORD how, std::string& error) {
  const std::wstring fresh = how == CREATE_NEW ? path : path + L".new";
  {
    const UniqueHandle file =
        OwnFileHandle(CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, how, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      // Another writer made it first: it is there now, which is all a new file is for.
      if (how == CREATE_NEW && GetLastError() == ERROR_FILE_EXISTS) return true;
      error = ErrorText(GetLastError());
      return false;
    }
    DWORD written = 0;
    if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written != bytes.size() || !FlushFileBuffers(file.get())) {
      error = ErrorText(GetLastError());
      DeleteFileW(fresh.c_str());
      return false;
    }
  }
  if (how == CREATE_NEW) return true;
  if (!MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = ErrorText(GetLastError());
    DeleteFileW(fresh.c_str());
    return false;
  }
  return true;
}

std::string Utf16Le(const std::wstring& text) {
  std::string bytes(UTF16LE_MARK, 2);
  for (const wchar_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>((unit >> 8) & 0xFF);
  }
  return bytes;
}

// The text of an 8-bit file as the profile functions read it: UTF-8 after
// its mark, the ANSI code page without one.
std::wstring TextOf8Bit(const std::string& bytes) {
  if (bytes.compare(0, 3, UTF8_MARK) == 0) return Wide(bytes.substr(3));
  return WideFromAnsi(bytes);
}

bool IsUtf16(const std::string& bytes) {
  return bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'));
}

}  // namespace

bool SettingsFile::exists() const {
  return !path_.empty() && GetFileAttributesW(Wide(path_).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::string> SettingsFile::Read(const char* key) const {
  if (path_.empty()) return std::nullopt;
  std::wstring value(VALUE_UNITS, L'\0');
  const DWORD n = GetPrivateProfileStringW(SECTION, Wide(key).c_str(), UNSET, &value[0], VALUE_UNITS,
                                           Wide(path_).c_str());
  value.resize(n);
  if (value == UNSET) return std::nullopt;
  return Utf8(value);
}

bool SettingsFile::Write(const char* key, const std::string& value, std::string& error, bool* converted) const {
  if (converted) *converted = false;
  if (path_.empty()) return true;
  const std::wstring path = Wide(path_), wideValue = Wide(value);
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // Only the mark: the profile functions then write UTF-16LE.
    if (!ReplaceWith(path, UTF16LE_MARK, CREATE_NEW, error)) return false;
  } else if (!FitsAnsiCodePage(wideValue.c_str(), static_cast<int>(wideValue.size()))) {
    std::string bytes;
    if (!ReadBytes(path, bytes, error)) return false;
    if (!IsUtf16(bytes)) {
      if (!ReplaceWith(path, Utf16Le(TextOf8Bit(bytes)), CREATE_ALWAYS, error)) return false;
      if (converted) *converted = true;
    }
  }
  if (WritePrivateProfileStringW(SECTION, Wide(key).c_str(), wideValue.c_str(), path.c_str())) return true;
  error = ErrorText(GetLastError());
  return false;
}

}  // namespace host
