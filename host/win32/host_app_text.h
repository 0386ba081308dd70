// What the main window's files share: store ids, and how a store or a
// plug-in's answer is shortened for a list, a menu or the log.
#pragma once
#include <windows.h>

#include <optional>
#include <string>

#include "contract/hook_contract.h"
#include "host/host_logic.h"

namespace host {

constexpr int HISTORY_ID = HISTORY_ID_FIRST;
constexpr int BUFFER_ID = BUFFER_ID_FIRST;
constexpr int CLIPBOARD_ID = LIVE_CLIPBOARD_ID;  // outside both store ranges: the live clipboard
constexpr std::size_t LOG_QUOTE_BYTES = 40;

inline bool LeadByte(unsigned char c) { return IsDBCSLeadByte(c) != FALSE; }

// An empty text shows as an empty store: "Clear" leaves one in every store.
inline std::string Label(const std::optional<std::string>& text, std::size_t bytes) {
  return OneLine(text && !text->empty() ? text->c_str() : nullptr, bytes, LeadByte);
}

inline std::string Quote(const std::string& text) {
  return "\"" + OneLine(text.c_str(), LOG_QUOTE_BYTES, LeadByte) + "\"";
}

inline std::string TabSizeText(long n) {
  if (n == 0 || n == 1) return "one space";
  if (n > 0) return std::to_string(n) + " spaces";
  if (n == -1) return "one tab";
  return std::to_string(-n) + " tabs";
}

inline std::string TextOf(HWND control) {
  const int n = GetWindowTextLengthA(control);
  std::string text(n > 0 ? n : 0, '\0');
  if (n > 0) GetWindowTextA(control, &text[0], n + 1);
  return text;
}

inline std::wstring Widen(const std::string& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
  return wide;
}

// For the log and the status line, which are 8-bit.
inline std::string Narrow(const std::wstring& text) {
  const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string narrow(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &narrow[0], n, nullptr, nullptr);
  return narrow;
}

}  // namespace host
