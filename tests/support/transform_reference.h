// Plain reference versions of the text transforms, for tests and fuzzers
// that check the real ones against them.
#pragma once
#include <cstddef>
#include <string>

#include "platform/ansi.h"

// Reference versions, straight from the rules, byte by byte through the
// seam's one-character functions.
inline size_t RefCharLength(const std::string& s, size_t i) { return plat::AnsiIsLeadByte(s[i]) && i + 1 < s.size() ? 2 : 1; }

inline std::string RefInvert(std::string s) {
  for (size_t i = 0; i < s.size(); i += RefCharLength(s, i)) {
    if (RefCharLength(s, i) == 2 || !plat::AnsiIsAlpha(s[i])) continue;
    s[i] = plat::AnsiIsLower(s[i]) ? plat::AnsiToUpper(s[i]) : plat::AnsiToLower(s[i]);
  }
  return s;
}

inline std::string RefCapitalize(std::string s) {
  bool start = true;
  for (size_t i = 0; i < s.size(); i += RefCharLength(s, i)) {
    if (RefCharLength(s, i) == 1 && plat::AnsiIsAlpha(s[i])) {
      s[i] = start ? plat::AnsiToUpper(s[i]) : plat::AnsiToLower(s[i]);
      start = false;
    } else {
      start = true;
    }
  }
  return s;
}

inline std::string RefIndentUnit(int tabSize) {
  return tabSize < 0 ? std::string(static_cast<size_t>(-tabSize), '\t')
                     : std::string(static_cast<size_t>(tabSize), ' ');
}

inline std::string RefFront(const std::string& s, const std::string& unit) {
  if (s.size() < 2) return s;
  std::string out = unit;
  out.reserve(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '\n' && i > 0 && s[i - 1] == '\r') out += unit;
  }
  return out;
}

inline std::string RefBehind(const std::string& s, const std::string& affix) {
  if (s.size() < 2) return s;
  std::string out;
  out.reserve(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') out += affix;
    out += s[i];
  }
  return out;
}

inline std::string RefOutdent(const std::string& s) {
  if (s.size() < 2) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\t' && (i == 0 || s[i - 1] == '\n')) continue;
    out += s[i];
  }
  return out;
}

inline std::string RefCollapse(const std::string& s, int tabSize) {
  if (s.size() < 2 || tabSize == 0) return s;
  const size_t n = static_cast<size_t>(tabSize < 0 ? -tabSize : tabSize);
  std::string out;
  out.reserve(s.size() * 2);
  size_t col = 0;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ' || s[i] == '\t') {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      const size_t count = tabSize < 0 ? n : n - col % n;
      out.append(count, tabSize < 0 ? '\t' : ' ');
      col += count;
      continue;
    }
    col = s[i] == '\r' || s[i] == '\n' ? 0 : col + 1;
    out += s[i++];
  }
  return out;
}
