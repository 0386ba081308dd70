// rich_editor.exe, Windows' RichEdit control (riched20) in a process of its
// own for the rich-text tests and the demo: the window, the messages it takes
// from the test, and the test's handle on it.
#pragma once
#include <windows.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/wine_desktop.h"

namespace wintest {

// The editor's top-level window; its one child is the RichEdit control.
inline const wchar_t RICH_EDITOR_CLASS[] = L"CorvellaRichEditor";
// Sent to the top-level window: select the control's characters [wParam,
// lParam) and give it the keyboard focus, the window in front.
constexpr UINT RICH_EDITOR_SELECT = WM_APP + 1;
// Sent to the top-level window: stream the control's whole document out as
// RTF (EM_STREAMOUT) into the editor's output file; the answer is its size
// in bytes, 0 when it could not be written.
constexpr UINT RICH_EDITOR_SAVE = WM_APP + 2;

// The editor started with the RTF document `rtf`, which it streams in
// (EM_STREAMIN); ended with its owner.
class RichEditor {
 public:
  explicit RichEditor(const std::string& rtf, const std::string& name = "rich")
      : in_(Scratch(name + "-in.rtf")), out_(Scratch(name + "-out.rtf")) {
    std::ofstream(in_, std::ios::binary) << rtf;
    remove(out_.c_str());
    child_ = std::make_unique<ChildProcess>("rich_editor.exe", "\"" + in_ + "\" \"" + out_ + "\"");
    if (!child_->ready()) return;
    window_ = FindWindowW(RICH_EDITOR_CLASS, nullptr);
    control_ = window_ ? GetWindow(window_, GW_CHILD) : nullptr;
  }
  ~RichEditor() {
    child_.reset();
    remove(in_.c_str());
    remove(out_.c_str());
  }
  RichEditor(const RichEditor&) = delete;
  RichEditor& operator=(const RichEditor&) = delete;

  bool ready() const { return control_ != nullptr; }
  HWND window() const { return window_; }
  HWND control() const { return control_; }

  // Selects [start, end) and puts the editor in front with the focus on it.
  bool Select(int start, int end) const {
    DWORD_PTR done = 0;
    return SendMessageTimeoutW(window_, RICH_EDITOR_SELECT, static_cast<WPARAM>(start), end, SMTO_NORMAL, 5000,
                               &done) != 0 &&
           done != 0;
  }
  // The control's text (WM_GETTEXT, which the system carries across the
  // processes; GetWindowText would give another process's control's caption).
  std::wstring Text() const {
    wchar_t buffer[1024] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutW(control_, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer), SMTO_NORMAL, 5000, &length);
    return buffer;
  }
  // The control's document as RTF, "<none>" when it could not be had.
  std::string Rtf() const {
    DWORD_PTR size = 0;
    if (!SendMessageTimeoutW(window_, RICH_EDITOR_SAVE, 0, 0, SMTO_NORMAL, 5000, &size) || size == 0)
      return "<none>";
    std::ifstream file(out_, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
  }

 private:
  static std::string Scratch(const std::string& file) {
    char folder[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, folder);
    return std::string(folder, n) + "corvella-" + std::to_string(GetCurrentProcessId()) + "-" + file;
  }

  std::string in_, out_;
  std::unique_ptr<ChildProcess> child_;
  HWND window_ = nullptr;
  HWND control_ = nullptr;
};

}  // namespace wintest
