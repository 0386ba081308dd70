// Plain reference versions of the text transforms, for tests and fuzzers
// that check the real ones against them: straight from the rules, one
// character at a time through the seam's one-character functions, for ANSI
// text (std::string) and UTF-16 text (std::u16string).
#pragma once
#include <cstddef>
#include <string>

#include "platform/ansi.h"
#include "platform/wide_case.h"

// The character functions of each width. A surrogate is never a letter and
// never changes, whatever the tables hold.
inline bool RefIsAlpha(char c) { return plat::AnsiIsAlpha(c); }
inline bool RefIsLower(char c) { return plat::AnsiIsLower(c); }
inline char RefToUpper(char c) { return plat::AnsiToUpper(c); }
inline char RefToLower(char c) { return plat::AnsiToLower(c); }
inline bool RefIsAlpha(char16_t c) { return !plat::IsSurrogate(c) && plat::WideIsAlpha(c); }
inline bool RefIsLower(char16_t c) { return !plat::IsSurrogate(c) && plat::WideIsLower(c); }
inline char16_t RefToUpper(char16_t c) { return plat::IsSurrogate(c) ? c : plat::WideToUpper(c); }
inline char16_t RefToLower(char16_t c) { return plat::IsSurrogate(c) ? c : plat::WideToLower(c); }

// A lead byte and its trail byte are one character; a UTF-16 unit is one.
inline size_t RefCharLength(const std::string& s, size_t i) {
  return plat::AnsiIsLeadByte(s[i]) && i + 1 < s.size() ? 2 : 1;
}
inline size_t RefCharLength(const std::u16string&, size_t) { return 1; }

template <typename S>
S RefInvert(S s) {
  for (size_t i = 0; i < s.size(); i += RefCharLength(s, i)) {
    if (RefCharLength(s, i) == 2 || !RefIsAlpha(s[i])) continue;
    s[i] = RefIsLower(s[i]) ? RefToUpper(s[i]) : RefToLower(s[i]);
  }
  return s;
}

template <typename S>
S RefCapitalize(S s) {
  bool start = true;
  for (size_t i = 0; i < s.size(); i += RefCharLength(s, i)) {
    if (RefCharLength(s, i) == 1 && RefIsAlpha(s[i])) {
      s[i] = start ? RefToUpper(s[i]) : RefToLower(s[i]);
      start = false;
    } else {
      start = true;
    }
  }
  return s;
}

// Whole-text case of UTF-16: every unit mapped, letter or not.
inline std::u16string RefUpper(std::u16string s) {
  for (char16_t& c : s) c = RefToUpper(c);
  return s;
}
inline std::u16string RefLower(std::u16string s) {
  for (char16_t& c : s) c = RefToLower(c);
  return s;
}

template <typename S = std::string>
S RefIndentUnit(int tabSize) {
  return tabSize < 0 ? S(static_cast<size_t>(-tabSize), '\t') : S(static_cast<size_t>(tabSize), ' ');
}

template <typename S>
S RefFront(const S& s, const S& unit) {
  if (s.size() < 2) return s;
  S out = unit;
  out.reserve(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '\n' && i > 0 && s[i - 1] == '\r') out += unit;
  }
  return out;
}

template <typename S>
S RefBehind(const S& s, const S& affix) {
  if (s.size() < 2) return s;
  S out;
  out.reserve(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') out += affix;
    out += s[i];
  }
  return out;
}

template <typename S>
S RefOutdent(const S& s) {
  if (s.size() < 2) return s;
  S out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\t' && (i == 0 || s[i - 1] == '\n')) continue;
    out += s[i];
  }
  return out;
}

template <typename S>
S RefCollapse(const S& s, int tabSize) {
  if (s.size() < 2 || tabSize == 0) return s;
  const size_t n = static_cast<size_t>(tabSize < 0 ? -tabSize : tabSize);
  S out;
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
