// The URL logger's log (tests/wine/helpers/url_logger.cpp), for the tests and
// drivers that register the logger as the shell's open command: where it
// writes, the command lines it was started with, and the argument of each.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/text_convert.h"

namespace wintest {

// The environment variable that names the log file.
constexpr char URL_LOG_VARIABLE[] = "CORVELLA_URL_LOG";

// The log the logger appends to from now on, for every program this process
// starts afterwards (the shell starts the logger as a child of the program
// that asks it to open something); empty: none.
inline void SetUrlLog(const std::string& path) {
  SetEnvironmentVariableA(URL_LOG_VARIABLE, path.empty() ? nullptr : path.c_str());
}

// The command lines in the log, in order, each as the logger received it;
// a line not yet ended is left out.
inline std::vector<std::wstring> LoggedCommandLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::wstring> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(textconv::WideOfUtf8(std::string_view(text).substr(start, end - start)));
  return lines;
}

// The first argument of each logged command line, in UTF-8: the URL or the
// file that the shell handed over.
inline std::vector<std::string> LoggedUrls(const std::string& path) {
  std::vector<std::string> urls;
  for (const std::wstring& line : LoggedCommandLines(path)) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(line.c_str(), &argc);
    urls.push_back(argv && argc > 1 ? textconv::Utf8(std::wstring(argv[1])) : std::string());
    LocalFree(argv);
  }
  return urls;
}

}  // namespace wintest
