// What the main window's files share: store ids, the host's one way between
// its texts and Windows', and how a store or a plug-in's answer is
// shortened for a list, a menu or the log.
//
// Inside the host every text is UTF-8 in a std::string: paths, settings,
// labels, log lines, the status line. Every call to Windows takes and gives
// UTF-16 through Wide and Utf8 here, so that no character the user sees or
// names passes through the ANSI code page. Only the 8-bit texts that the
// contracts carry (a plug-in's title and its 8-bit road) are in that code
// page, and they become UTF-8 through FromAnsi before they are shown.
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
constexpr std::size_t LOG_QUOTE_CHARS = 40;

// The UTF-16 of `text` in `codePage`.
inline std::wstring WideOf(const std::string& text, UINT codePage) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(n > 0 ? n : 0, L'\0');
  if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], n);
  return wide;
}

// UTF-8 to UTF-16 and back, as the system converts them (a lone surrogate
// becomes U+FFFD on the way to UTF-8, a byte that is no UTF-8 on the way back).
inline std::wstring Wide(const std::string& utf8) { return WideOf(utf8, CP_UTF8); }

inline std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(n > 0 ? n : 0, '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &utf8[0], n, nullptr, nullptr);
  return utf8;
}

// An 8-bit text of a contract, in the ANSI code page, as UTF-16 and as UTF-8.
inline std::wstring WideFromAnsi(const std::string& ansi) { return WideOf(ansi, CP_ACP); }
inline std::string FromAnsi(const std::string& ansi) { return Utf8(WideFromAnsi(ansi)); }

// Whether the ANSI code page holds every character of the `length` units at
// `text`: no look-alikes, a character that would come back as another one
// does not fit.
inline bool FitsAnsiCodePage(const wchar_t* text, int length) {
  BOOL usedDefault = FALSE;
  if (length > 0 &&
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0, nullptr, &usedDefault) > 0)
    return !usedDefault;
  return true;
}

// An empty text shows as an empty store: "Clear" leaves one in every store.
inline std::string Label(const std::optional<std::wstring>& text, std::size_t chars) {
  return OneLine(text && !text->empty() ? Utf8(*text).c_str() : nullptr, chars);
}

inline std::string Quote(const std::string& text) { return "\"" + OneLine(text.c_str(), LOG_QUOTE_CHARS) + "\""; }

inline std::string TabSizeText(long n) {
  if (n == 0 || n == 1) return "one space";
  if (n > 0) return std::to_string(n) + " spaces";
  if (n == -1) return "one tab";
  return std::to_string(-n) + " tabs";
}

// A window's text, and a new one for it.
inline std::string TextOf(HWND control) {
  const int n = GetWindowTextLengthW(control);
  std::wstring text(n > 0 ? n + 1 : 0, L'\0');
  if (n > 0) text.resize(GetWindowTextW(control, &text[0], n + 1));
  return Utf8(text);
}
inline void SetText(HWND control, const std::string& text) { SetWindowTextW(control, Wide(text).c_str()); }

// A message box of the host's, with its title.
inline int Ask(HWND owner, const std::string& text, UINT flags, const std::string& title = "Corvella") {
  return MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), flags);
}

// The system's sentence for error `code`, without the line break and the
// full stop it ends with.
inline std::string ErrorText(DWORD code) {
  wchar_t text[512] = {};
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                      sizeof text / sizeof text[0], nullptr))
    return "error " + std::to_string(code);
  std::string message = Utf8(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                              message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace host
