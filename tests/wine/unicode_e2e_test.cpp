// Every row of the command map over texts that the ANSI code page cannot
// hold, end to end on the real platform: the shipped DLL loaded by its
// export names, real injected keys, and two Unicode editors — an edit
// control of this process and Wine's notepad in a process of its own.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/clipboard_blocks.h"
#include "tests/support/hook_api.h"
#include "tests/support/hook_suite.h"
#include "tests/support/text_convert.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;

HookApi api;


std::string Hex(const std::wstring& s) {
  std::string out;
  char unit[8];
  for (wchar_t c : s) {
    snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

std::wstring ClipboardWide() {
  std::wstring text = L"<none>";
  if (!OpenClipboard(nullptr)) return L"<not opened>";
  if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
    if (const wchar_t* p = static_cast<const wchar_t*>(GlobalLock(block))) {
      text = p;
      GlobalUnlock(block);
    }
  }
  CloseClipboard();
  return text;
}

// A Unicode editor the commands act on: its text, selection and focus.
class Editor {
 public:
  virtual ~Editor() = default;
  virtual const char* name() const = 0;
  virtual void Focus() = 0;
  virtual HWND edit() const = 0;
  void SetText(const std::wstring& text) { SendMessageW(edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }
  void Select(int start, int end) { SendMessageW(edit(), EM_SETSEL, start, end); }
  // WM_GETTEXT, which also asks a window of another process.
  std::wstring Text() const {
    const LRESULT n = SendMessageW(edit(), WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    SendMessageW(edit(), WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(n));
    return text;
  }
  bool WaitForText(const std::wstring& expected) {
    return PumpUntil([&] { return Text() == expected; });
  }
};

// An edit control made with the wide functions, in a frame that hands the
// focus back to it.
class OwnEditor : public Editor {
 public:
  const char* name() const override { return "edit control"; }
  HWND edit() const override { return app_.edit(); }
  void Focus() override { app_.Focus(); }

 private:
  EditApp app_{/*unicode=*/true};
};

class Notepad : public Editor {
 public:
  Notepad() {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    char command[] = "notepad.exe";
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_)) return;
    WaitForInputIdle(pi_.hProcess, 5000);
    PumpUntil([&] {
      window_ = FindWindowA("Notepad", nullptr);
      edit_ = window_ ? FindWindowExA(window_, nullptr, "Edit", nullptr) : nullptr;
      return edit_ != nullptr;
    }, 10000);
  }
  ~Notepad() override {
    if (!pi_.hProcess) return;
    TerminateProcess(pi_.hProcess, 0);
    WaitForSingleObject(pi_.hProcess, 5000);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  const char* name() const override { return "notepad"; }
  HWND edit() const override { return edit_; }
  void Focus() override {
    SetForegroundWindow(window_);
    PumpUntil([&] { return GetForegroundWindow() == window_; });
  }

 private:
  PROCESS_INFORMATION pi_ = {};
  HWND window_ = nullptr, edit_ = nullptr;
};

const std::vector<std::u16string>& Texts() {
  static const std::vector<std::u16string> texts = {
      u"plain ascii Text",
      u"Gr\u00fc\u00dfe caf\u00e9 \u00c9t\u00e9",
      u"\u03a9\u03bc\u03ad\u03b3\u03b1 \u03b1\u03b2\u03b3",
      u"\u041e\u0442\u0447\u0451\u0442 \u043f\u0440\u0438\u0432\u0435\u0442",
      u"\u65e5\u672c\u8a9e \u2713 \u2192",
      u"a\U0001F600b \U0001F44D",
      u"\tone  two\r\nthree\n \tfour\r\n",
      u"",
  };
  return texts;
}

// The system's own answers for what the case commands must make.
std::u16string SystemCase(const std::u16string& text, char op) {
  std::wstring w = textconv::Wide(text);
  bool wordStart = true;
  for (wchar_t& c : w) {
    const bool letter = IsCharAlphaW(c) != FALSE;
    if (letter) {
      const bool upper = op == 'Q' || (op == 'A' && IsCharLowerW(c)) || (op == 'S' && wordStart);
      wchar_t one[2] = {c, 0};
      if (upper)
        CharUpperW(one);
      else
        CharLowerW(one);
      c = one[0];
    }
    wordStart = !letter;
  }
  return textconv::U16(w);
}

// Line commands with the tab size -1 (one tab) and the affix "» ".
std::u16string Lines(const std::u16string& text, char op) {
  const std::u16string affix = u"\u00bb ";
  std::u16string out;
  const bool front = op == 'I' || op == 'R';
  const std::u16string unit = op == 'I' ? u"\t" : affix;
  if (text.size() < 2) return text;
  if (front) out = unit;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool crlf = c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n';
    if (op == 'T' && crlf) out += affix;
    if (op == 'O' && c == u'\t' && (i == 0 || text[i - 1] == u'\n')) continue;
    if (op == 'W' && (c == u' ' || c == u'\t')) {
      while (i + 1 < text.size() && (text[i + 1] == u' ' || text[i + 1] == u'\t')) ++i;
      out += u'\t';
      continue;
    }
    out += c;
    if (front && c == u'\n' && i > 0 && text[i - 1] == u'\r') out += unit;
  }
  return out;
}

class UnicodeRoad : public AttachedHookTest<api, ::testing::TestWithParam<int>> {
 protected:
  void Attached() override {
    api.SetTabSize(-1);
    if (GetParam() == 0)
      editor = std::make_unique<OwnEditor>();
    else
      editor = std::make_unique<Notepad>();
    ASSERT_TRUE(editor->edit()) << "no " << editor->name();
    editor->Focus();
  }
  void TearDown() override {
    editor.reset();
    AttachedHookTest::TearDown();
  }

  // The editor holds "[" text "]" with the text selected.
  void Select(const std::u16string& text) {
    editor->SetText(L"[" + textconv::Wide(text) + L"]");
    editor->Select(1, 1 + static_cast<int>(text.size()));
  }
  bool WaitFor(const std::u16string& inner) { return editor->WaitForText(L"[" + textconv::Wide(inner) + L"]"); }

  std::unique_ptr<Editor> editor;
};

TEST_P(UnicodeRoad, TextCommandsKeepEveryCharacter) {
  // The newest history entry, for Caps+R and Caps+T, written as the host
  // would and then replaced by a capture that keeps its every character.
  Select(u"\u00bb ");
  CapsChord('C');
  ASSERT_TRUE(PumpUntil([] { return api.Store(HISTORY_NEWEST) == "\xBB "; }));
  const struct {
    WORD vk, modifier;
    char op;
  } rows[] = {{'Q', 0, 'Q'}, {'Z', 0, 'Z'}, {'A', 0, 'A'}, {'S', 0, 'S'}, {VK_TAB, 0, 'I'},
              {VK_TAB, VK_SHIFT, 'O'}, {'W', 0, 'W'}, {'R', 0, 'R'}, {'T', 0, 'T'}};
  for (const auto& text : Texts()) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(editor->name()) + " row " + row.op + " text of " + std::to_string(text.size()));
      Select(text);
      const DWORD sequence = GetClipboardSequenceNumber();
      CapsChord(row.vk, row.modifier);
      if (text.empty()) {
        PumpFor(30);
        EXPECT_EQ(editor->Text(), L"[]");
        continue;
      }
      const std::u16string expected = (row.op == 'Q' || row.op == 'Z' || row.op == 'A' || row.op == 'S')
                                          ? SystemCase(text, row.op)
                                          : Lines(text, row.op);
      // The editor's cut makes it the clipboard's owner; the library's
      // write makes the library's own window the owner. Its paste went
      // out with that write, so a key typed now reaches the editor after
      // it: the text is compared once that key has arrived, even where the
      // command gives the text back as it was.
      // (Nothing here opens the clipboard meanwhile: the editor's paste
      // would find it held and paste nothing.)
      ASSERT_TRUE(PumpUntil([&] { return GetClipboardSequenceNumber() != sequence && LibraryOwnsClipboard(); }));
      InjectKey(VK_CONTROL, false);
      InjectTap(VK_END);
      InjectKey(VK_CONTROL, true);
      InjectTap('Z');
      EXPECT_TRUE(editor->WaitForText(L"[" + textconv::Wide(expected) + L"]z"))
          << "holds " << Hex(editor->Text()) << "\nclipboard " << Hex(ClipboardWide()) << "\nexpected " << Hex(textconv::Wide(expected));
    }
  }
}

TEST_P(UnicodeRoad, CapturesStoresAndPastesKeepEveryCharacter) {
  for (const auto& text : Texts()) {
    if (text.empty()) continue;
    SCOPED_TRACE(std::string(editor->name()) + " text of " + std::to_string(text.size()));
    const struct {
      WORD vk, modifier;
      WORD pasteVk;
    } rows[] = {{'C', 0, '1'},       {'X', 0, 'V'},          {'H', 0, 'Y'},
                {'J', 0, 'U'},       {'K', VK_SHIFT, 'I'},   {'L', 0, 'O'},
                {VK_NUMPAD7, VK_CONTROL, VK_NUMPAD7}};
    for (const auto& row : rows) {
      SCOPED_TRACE(row.vk);
      host.notes.clear();
      Select(text);
      CapsChord(row.vk, row.modifier);
      ASSERT_TRUE(PumpUntil([&] { return !host.notes.empty(); }));
      Select(u"");
      CapsChord(row.pasteVk);
      EXPECT_TRUE(WaitFor(text));
    }
    // Plain Control + C, then the host's own paste of the newest entry.
    host.notes.clear();
    Select(text);
    InjectKey(VK_CONTROL, false);
    InjectTap('C');
    InjectKey(VK_CONTROL, true);
    ASSERT_TRUE(PumpUntil([&] { return !host.notes.empty(); }));
    Select(u"");
    EXPECT_TRUE(api.PasteBuffer(HISTORY_NEWEST));
    EXPECT_TRUE(WaitFor(text));
  }
}

TEST_P(UnicodeRoad, FileNamesBeyondTheCodePageArePastedWhole) {
  const std::string block =
      clipblock::WideFileListBlock({u"C:\\\u041e\u0442\u0447\u0451\u0442 \u2713.txt", u"D:\\\U0001F600\\\u65e5.txt"});
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size());
  memcpy(GlobalLock(h), block.data(), block.size());
  GlobalUnlock(h);
  SetClipboardData(CF_HDROP, h);
  CloseClipboard();
  Select(u"");
  CapsChord('F');
  EXPECT_TRUE(WaitFor(u"C:\\\u041e\u0442\u0447\u0451\u0442 \u2713.txt,D:\\\U0001F600\\\u65e5.txt"));
}

INSTANTIATE_TEST_SUITE_P(Editors, UnicodeRoad, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "EditControl" : "Notepad"; });

// The host's contract stays 8-bit: what it reads is the system's ANSI form
// of the store; what it writes is taken through the code page.
TEST(HostContract, ReadsTheAnsiFormWritesAnsiAndPastesTheWholeText) {
  ASSERT_TRUE(api.module || api.Load());
  HostWindow host;
  ASSERT_TRUE(api.Attach(host));
  OwnEditor editor;
  editor.Focus();
  const std::wstring text = L"caf\u00e9 \u03a9\u03bc\u03ad\u03b3\u03b1 \u2713";
  editor.SetText(text);
  editor.Select(0, -1);
  CapsChord('H');
  ASSERT_TRUE(PumpUntil([&] { return !host.notes.empty(); }));
  char ansi[64] = {};
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr);
  EXPECT_EQ(api.Store(BUFFER_ID_FIRST), ansi);
  editor.SetText(L"");
  EXPECT_TRUE(api.PasteBuffer(BUFFER_ID_FIRST));
  EXPECT_TRUE(editor.WaitForText(text));

  api.Set(BUFFER_ID_FIRST + 1, "\xC4rger \x80");
  editor.SetText(L"");
  EXPECT_TRUE(api.PasteBuffer(BUFFER_ID_FIRST + 1));
  EXPECT_TRUE(editor.WaitForText(L"\u00c4rger \u20ac"));
  api.ClipTerm();
}

}  // namespace
