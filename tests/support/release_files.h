// The files of the Windows release as a user finds them on disk, for the
// tests of the zip and of the installer: which files, and the user's texts
// among them.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/support/host_session.h"

namespace wintest {

// The names of the plain files in `dir` (which ends in a backslash), sorted.
inline std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> files;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.push_back(found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  std::sort(files.begin(), files.end());
  return files;
}

// What the release puts in the program's folder, sorted: the zip's folder
// holds exactly these, and the installer installs exactly these.
inline const std::vector<std::string>& ReleaseFiles() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> f = {
        "CorvellaHook.dll",        "CorvellaHost.exe",    "CorvellaPluginRunner.exe", "CorvellaSqlPlugin.dll",
        "DictLookup.dll",          "LICENSE.txt",         "README.txt",               "THIRD-PARTY-NOTICES.txt",
        "WebSearchLookup.dll",     "corvella-sqlfmt.exe"};
    std::sort(f.begin(), f.end());
    return f;
  }();
  return files;
}

// The texts for the user among them, each a plain text file.
inline const std::vector<std::string>& UserTexts() {
  static const std::vector<std::string> texts = {"README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"};
  return texts;
}

// What is wrong with the user's texts in `dir` (which ends in a backslash),
// one finding a line; empty when nothing is. Each is there and not empty,
// every line ends in CR LF, the build filled in every value, and every program, DLL or text that one names
// (a word ending in .exe, .dll or .txt) is a file of the folder.
inline std::string UserTextFindings(const std::string& dir) {
  const std::vector<std::string> files = FilesIn(dir);
  std::string findings;
  for (const std::string& name : UserTexts()) {
    const std::string text = ReadFileBytes(dir + name);
    if (text.empty()) {
      findings += name + ": missing or empty\n";
      continue;
    }
    std::size_t line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
        findings += name + ":" + std::to_string(line) + ": a line feed without a carriage return\n";
      if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
        findings += name + ":" + std::to_string(line) + ": a carriage return without a line feed\n";
      if (text[i] == '\n') ++line;
    }
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) findings += name + ": no line end at the end\n";
    for (const char* unfilled : {"@PROJECT_", "@CORVELLA_"})
      if (text.find(unfilled) != std::string::npos) findings += name + ": a value the build did not fill in\n";
    const auto partOfName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (!partOfName(text[i]) || (i > 0 && partOfName(text[i - 1]))) continue;
      std::size_t end = i;
      while (end < text.size() && (partOfName(text[end]) || text[end] == '.')) ++end;
      std::string word = text.substr(i, end - i);
      while (!word.empty() && word.back() == '.') word.pop_back();
      const std::size_t dot = word.find_last_of('.');
      if (dot == std::string::npos) continue;
      const std::string ending = word.substr(dot);
      if (ending != ".exe" && ending != ".dll" && ending != ".txt") continue;
      if (!std::binary_search(files.begin(), files.end(), word)) findings += name + ": names " + word + ", not in the folder\n";
    }
  }
  return findings;
}

}  // namespace wintest
