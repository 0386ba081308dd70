// Locale texts from kernel32, for the user's default locale.
#include <windows.h>

#include <cstring>

#include "platform/locale.h"

namespace plat {

namespace {

static_assert(sizeof(SystemTime) == sizeof(SYSTEMTIME), "SystemTime mirrors SYSTEMTIME");

SYSTEMTIME ToSystem(const SystemTime& t) {
  SYSTEMTIME s;
  std::memcpy(&s, &t, sizeof s);
  return s;
}

}  // namespace

int LocaleDateText(const SystemTime& time, const char* picture, char* out, int size) {
  const SYSTEMTIME s = ToSystem(time);
  return GetDateFormatA(LOCALE_USER_DEFAULT, 0, &s, picture, out, size);
}

int LocaleTimeText(const SystemTime& time, const char* picture, char* out, int size) {
  const SYSTEMTIME s = ToSystem(time);
  return GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &s, picture, out, size);
}

int AnsiMaxCharBytes() {
  // The code page cannot change while the process runs.
  static const int bytes = [] {
    CPINFO info;
    if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize < 1) return ANSI_CHAR_BYTES_MAX;
    return info.MaxCharSize > ANSI_CHAR_BYTES_MAX ? ANSI_CHAR_BYTES_MAX : static_cast<int>(info.MaxCharSize);
  }();
  return bytes;
}

int AnsiFromChar16(char16_t c, char* out) {
  const wchar_t w = static_cast<wchar_t>(c);
  const int n = WideCharToMultiByte(CP_ACP, 0, &w, 1, out, ANSI_CHAR_BYTES_MAX, nullptr, nullptr);
  if (n > 0) return n;
  out[0] = '?';
  return 1;
}

}  // namespace plat
