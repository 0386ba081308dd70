// What the soak expects of the hot-key commands: the transforms on the
// UTF-16 texts it types (an alphabet whose case pairs are unambiguous), and
// the history ring and numbered buffers as the commands fill them.
#pragma once
#include <optional>
#include <string>

namespace soak {

// Letters of the soak's alphabet with their other case: ASCII and a few
// from Latin-1, Greek and Cyrillic. Sharp s is a lower-case letter that
// stays as it is (its other case is itself). Every other character is no
// letter.
inline bool CaseOf(wchar_t c, wchar_t* other, bool* lower) {
  if (c == 0xDF) return *other = c, *lower = true, true;
  static const wchar_t pairs[][2] = {{0xE9, 0xC9}, {0xFC, 0xDC}, {0xE0, 0xC0}, {0x3B1, 0x391}, {0x3B2, 0x392},
                                     {0x436, 0x416}, {0x443, 0x423}, {0x43A, 0x41A}};
  if (c >= 'a' && c <= 'z') return *other = static_cast<wchar_t>(c - 32), *lower = true, true;
  if (c >= 'A' && c <= 'Z') return *other = static_cast<wchar_t>(c + 32), *lower = false, true;
  for (const auto& pair : pairs) {
    if (c == pair[0]) return *other = pair[1], *lower = true, true;
    if (c == pair[1]) return *other = pair[0], *lower = false, true;
  }
  return false;
}

inline std::wstring ToCase(std::wstring s, bool upper) {
  for (wchar_t& c : s) {
    wchar_t other;
    bool lower;
    if (CaseOf(c, &other, &lower) && lower == upper) c = other;
  }
  return s;
}

inline std::wstring Invert(std::wstring s) {
  for (wchar_t& c : s) {
    wchar_t other;
    bool lower;
    if (CaseOf(c, &other, &lower)) c = other;
  }
  return s;
}

inline std::wstring Capitalize(std::wstring s) {
  bool start = true;
  for (wchar_t& c : s) {
    wchar_t other;
    bool lower;
    if (!CaseOf(c, &other, &lower)) {
      start = true;
      continue;
    }
    if (lower == start) c = other;
    start = false;
  }
  return s;
}

// `affix` in front of the text and after every CR LF, or before every CR LF.
inline std::wstring Affix(const std::wstring& s, const std::wstring& affix, bool behind) {
  if (s.size() < 2) return s;
  std::wstring out = behind ? L"" : affix;
  for (size_t i = 0; i < s.size(); ++i) {
    if (behind && s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') out += affix;
    out += s[i];
    if (!behind && s[i] == '\n' && i > 0 && s[i - 1] == '\r') out += affix;
  }
  return out;
}

// One leading tab off the text and off every line after an LF.
inline std::wstring Outdent(const std::wstring& s) {
  if (s.size() < 2) return s;
  std::wstring out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\t' && (i == 0 || s[i - 1] == '\n'))) out += s[i];
  return out;
}

// Every run of blanks becomes one indent step of `tabs` tab characters.
inline std::wstring CollapseToTabs(const std::wstring& s, int tabs) {
  if (s.size() < 2) return s;
  std::wstring out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ' || s[i] == '\t') {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
      out.append(static_cast<size_t>(tabs), '\t');
    } else {
      out += s[i++];
    }
  }
  return out;
}

// A store entry as far as the driver knows it: after a finding that it
// could not follow, an entry is unknown and no longer checked.
struct Entry {
  bool known = true;
  std::optional<std::wstring> text;
};

struct Stores {
  Entry history[9];  // by age, 0 the newest
  Entry buffers[9];

  void Push(const Entry& entry) {
    for (int age = 8; age > 0; --age) history[age] = history[age - 1];
    history[0] = entry;
  }
  // A store into buffer n: its old text, if any, becomes the newest entry.
  void Store(int n, const std::wstring& text) {
    if (!buffers[n].known) {
      for (Entry& e : history) e.known = false;
    } else if (buffers[n].text) {
      Push(buffers[n]);
    }
    buffers[n] = {true, text};
  }
};

}  // namespace soak
