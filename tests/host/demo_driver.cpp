// Drives the demo inside a Wine session, as a user at the keyboard would:
// it starts the shipped host and Wine's notepad, types the hot keys with
// SendInput, and prints every step with the text before and after. The
// host runs with settings of the demo's own; its stores file lies beside
// them, and one step restarts the host to show the stores come back. One
// step upper-cases formatted text in Windows' RichEdit control
// (rich_editor.exe beside the driver), which stays open for the screenshot.
//   host_demo_driver run <CorvellaHost.exe> <url log file>
//       the whole session; exit 0 only when every step gave its text. The
//       host, notepad and the RichEdit window stay open for the screenshot;
//       the last line of the
//       output is "GEOMETRY WxH+X+Y", the screen area that shows both.
//       The session ends with the history window open on a search, for
//       the screenshot.
//   host_demo_driver quit
//       closes the history window and the RichEdit window, ends the host
//       with its Exit command and waits until it has exited.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/host_logic.h"
#include "host/win32/host_ids.h"
#include "plugins/contract/plugin_contract.h"
#include "tests/support/host_session.h"
#include "tests/support/program_run.h"
#include "tests/support/rich_editor.h"
#include "tests/support/text_convert.h"
#include "tests/support/url_log.h"
#include "tests/support/wine_desktop.h"

namespace {

// The driver waits a little longer than the tests: the host runs in another
// process and the session includes its start.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 4000) {
  return wintest::PumpUntil(done, timeoutMs);
}

void Key(WORD vk, bool up) { wintest::InjectKey(vk, up); }
void Tap(WORD vk) { wintest::InjectTap(vk); }
void Chord(WORD modifier, WORD vk) {
  Key(modifier, false);
  Tap(vk);
  Key(modifier, true);
}

using wintest::ListItem;
using wintest::MenuVisible;

std::string TextOf(HWND window) { return wintest::RemoteWindowText(window); }

std::string ReadFileText(const std::string& path) { return wintest::ReadFileBytes(path); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}


// Shown as it would look in the editor: each line on a line of its own.
std::string Show(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\n            ";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out + "\"";
}

using host::ToCrLf;

class Session {
 public:
  bool Start(const std::string& hostExe, const std::string& urlLog);
  void Run();
  int failures() const { return failures_; }
  void PrintGeometry() const;

 private:
  void Step(const std::string& title, const std::string& before, const std::function<void()>& keys,
            const std::string& expected, const std::function<bool()>& alsoDone = {});
  bool Check(bool ok, const std::string& what);
  void FocusEditor() { wintest::FocusAndSettle(notepad_, edit_); }
  void SetEditor(const std::string& text, int start, int end) {
    SendMessageA(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(edit_, EM_SETSEL, start, end);
  }
  HWND List(int id) const { return GetDlgItem(host_, id); }
  // The plug-in whose title starts with `title`: its index, or -1.
  int PluginIndex(const std::string& title) const {
    const int n = static_cast<int>(SendMessageW(List(host::ID_PLUGINS), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i)
      if (ListItem(List(host::ID_PLUGINS), i).find("   " + title) != std::string::npos) return i;
    return -1;
  }
  // A copy is seen where the host shows it, never by reading the clipboard:
  // a driver that holds the clipboard open, however briefly, can be the
  // reason the library finds it taken and captures nothing.
  // Caps+F1's window once it is on screen with the keyboard; null when it
  // does not come.
  HWND WaitForHistoryWindow() const {
    HWND window = nullptr;
    PumpUntil([&] {
      window = FindWindowA(host::HISTORY_WINDOW_CLASS, nullptr);
      return window && IsWindowVisible(window) && GetForegroundWindow() == window;
    });
    return window && IsWindowVisible(window) ? window : nullptr;
  }
  static int HistoryRows(HWND window) {
    return static_cast<int>(SendMessageW(window, host::UWM_HISTORY_ROW_COUNT, 0, 0));
  }
  static void TypeLetters(const char* letters) {
    for (const char* c = letters; *c; ++c) Tap(static_cast<WORD>(*c - 'a' + 'A'));
  }
  bool WaitForHistory(const std::string& newest) {
    return PumpUntil([&] { return ListItem(List(host::ID_HISTORY), 0) == "1   " + newest; });
  }
  // A choice is typed only once the host's menu takes it: on screen, the
  // host in front and its thread in the menu's own loop. Keys sent before
  // that go to whichever window has the keyboard then.
  bool WaitForMenu(bool forKeys = true) {
    wintest::MenuState state;
    const bool ready = PumpUntil([&] {
      state = wintest::MenuStateOf(host_);
      return forKeys ? state.ready() : state.visible;
    });
    if (!ready) printf("   %s\n", state.Describe().c_str());
    return ready;
  }
  std::vector<std::string> Urls() const { return wintest::LoggedUrls(urlLog_); }

  void RunDesktopSteps();
  bool LaunchHost();
  void RunRestoreStep();
  void RunRestartStep();
  void RunUnicodeLookup(int webIndex);
  void RunRichTextStep();
  void OpenTrayMenu(bool forKeys = true);

  std::string hostExe_, hostFolder_, urlLog_, ini_, stores_;
  HWND host_ = nullptr, notepad_ = nullptr, edit_ = nullptr;
  // Open until the driver ends: the screenshot shows it.
  wintest::RichEditor* rich_ = nullptr;
  int failures_ = 0;
};

bool Session::Check(bool ok, const std::string& what) {
  if (!ok) {
    printf("   FAILED: %s\n", what.c_str());
    if (host_)
      for (const std::string& line : wintest::HostLogTail(host_, 6)) printf("   host log: %s\n", line.c_str());
    ++failures_;
  }
  return ok;
}

bool Session::Start(const std::string& hostExe, const std::string& urlLog) {
  urlLog_ = urlLog;
  hostExe_ = hostExe;
  hostFolder_ = hostExe.substr(0, hostExe.find_last_of("\\/") + 1);
  // The browser's stand-in, started by the shell for the host, inherits this.
  wintest::SetUrlLog(urlLog);
  DeleteFileA(urlLog.c_str());

  // Settings of the demo's own, not the ones beside the program; the
  // stores are kept beside them.
  ini_ = urlLog.substr(0, urlLog.find_last_of("\\/") + 1) + "corvella-demo.ini";
  stores_ = urlLog.substr(0, urlLog.find_last_of("\\/") + 1) + host::STORES_FILE_NAME;
  if (FILE* f = fopen(ini_.c_str(), "wb")) fclose(f);
  DeleteFileA(stores_.c_str());
  if (!LaunchHost()) return false;
  const int plugins = static_cast<int>(SendMessageW(List(host::ID_PLUGINS), LB_GETCOUNT, 0, 0));
  for (int i = 0; i < plugins; ++i) printf("   plug-in  %s\n", ListItem(List(host::ID_PLUGINS), i).c_str());

  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  char notepadCommand[] = "notepad.exe";
  if (!Check(CreateProcessA(nullptr, notepadCommand, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi),
             "cannot start notepad"))
    return false;
  WaitForInputIdle(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  PumpUntil([&] {
    notepad_ = FindWindowA("Notepad", nullptr);
    edit_ = notepad_ ? FindWindowExA(notepad_, nullptr, "Edit", nullptr) : nullptr;
    return edit_ != nullptr;
  }, 10000);
  if (!Check(edit_ != nullptr, "notepad did not appear")) return false;
  SetWindowPos(notepad_, nullptr, 720, 120, 540, 620, SWP_NOZORDER | SWP_NOACTIVATE);
  FocusEditor();
  return Check(GetForegroundWindow() == notepad_, "notepad does not get the keyboard");
}

bool Session::LaunchHost() {
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::string command = "\"" + hostExe_ + "\" \"--ini=" + ini_ + "\"";
  if (!Check(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi),
             "cannot start " + hostExe_))
    return false;
  const DWORD hostPid = pi.dwProcessId;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  host_ = nullptr;
  PumpUntil([&] {
    for (HWND w = FindWindowA(host::HOST_WINDOW_CLASS, nullptr); w;
         w = FindWindowExA(nullptr, w, host::HOST_WINDOW_CLASS, nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid == hostPid && IsWindowVisible(w)) host_ = w;
    }
    return host_ != nullptr;
  }, 10000);
  if (!Check(host_ != nullptr, "the host window did not appear")) return false;
  // Its start activates its window; it reads the X focus event of that
  // before the editor is brought forward again.
  DWORD_PTR ignored = 0;
  for (int i = 0; i < 2; ++i) SendMessageTimeoutA(host_, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored);
  const std::string status = TextOf(GetDlgItem(host_, host::ID_STATUS));
  printf("Host started: %s\n", status.c_str());
  // Side by side: the host on the left, the editor on the right.
  // Below the notification area's window, which Wine puts at the top left
  // when there is no desktop panel.
  SetWindowPos(host_, nullptr, 10, 120, 700, 620, SWP_NOZORDER | SWP_NOACTIVATE);
  return Check(status.find("Hot keys on") == 0, "the host has no hot keys");
}

// The clipboard as a program puts it there: a text and a format of the
// program's own, owned by a window of this driver.
bool PutOnClipboard(HWND owner, const std::wstring& text, UINT mark) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  bool ok = false;
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t))) {
    memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!ok) GlobalFree(block);
  }
  if (HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 4)) {
    memcpy(GlobalLock(block), "mark", 4);
    GlobalUnlock(block);
    if (!SetClipboardData(mark, block)) {
      GlobalFree(block);
      ok = false;
    }
  }
  CloseClipboard();
  return ok;
}

void Session::RunRestoreStep() {
  // The user's clipboard, with a format only the user's copy has: seen
  // back without opening the clipboard, which the library may be busy with.
  const UINT mark = RegisterClipboardFormatA("Corvella demo mark");
  HWND owner = CreateWindowExA(0, "STATIC", "demo clipboard owner", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  Check(PutOnClipboard(owner, L"kept text", mark), "the clipboard could not be set");
  const std::string text = "a word here ";
  SetEditor(text, 2, 6);
  Step("the clipboard holds \"kept text\"; select \"word\", Caps+Q; then Control+V at the end", text,
       [&] {
         Chord(VK_CAPITAL, 'Q');
         Check(PumpUntil([&] { return TextOf(edit_) == "a WORD here "; }), "Caps+Q did not upper-case the word");
         Check(PumpUntil([&] { return IsClipboardFormatAvailable(mark) != FALSE; }),
               "the clipboard did not come back after the command");
         SendMessageA(edit_, EM_SETSEL, 12, 12);
         Chord(VK_CONTROL, 'V');
       },
       "a WORD here kept text");
  printf("   the clipboard came back after Caps+Q: Control+V pasted what was copied before it\n");
  DestroyWindow(owner);
}

void Session::RunRestartStep() {
  printf("\n== Exit the host and start it again: the history and the buffers come back\n");
  const std::string buffer = ListItem(List(host::ID_BUFFERS), 0), newest = ListItem(List(host::ID_HISTORY), 0);
  printf("   before:  buffer %s, history %s\n", buffer.c_str(), newest.c_str());
  if (!Check(wintest::QuitHost(), "the host did not exit")) return;
  const std::string file = ReadFileText(stores_);
  const std::string word = "WORD", wideWord(reinterpret_cast<const char*>(L"WORD"), 8);
  printf("   %s: %u bytes, sealed for this Windows user\n", stores_.c_str(), static_cast<unsigned>(file.size()));
  Check(!file.empty() && file.find(word) == std::string::npos && file.find(wideWord) == std::string::npos,
        "the stores file is missing or holds a store's text in the clear");
  if (!LaunchHost()) return;
  PumpUntil([&] { return ListItem(List(host::ID_BUFFERS), 0) == buffer; });
  printf("   after:   buffer %s, history %s\n", ListItem(List(host::ID_BUFFERS), 0).c_str(),
         ListItem(List(host::ID_HISTORY), 0).c_str());
  Check(ListItem(List(host::ID_BUFFERS), 0) == buffer && ListItem(List(host::ID_HISTORY), 0) == newest,
        "the stores did not come back");
  SetEditor("", 0, 0);
  Step("Caps+Y pastes buffer 1 of the run before", "", [] { Chord(VK_CAPITAL, 'Y'); }, "WORD");
}

void Session::Step(const std::string& title, const std::string& before, const std::function<void()>& keys,
                   const std::string& expected, const std::function<bool()>& alsoDone) {
  printf("\n== %s\n", title.c_str());
  printf("   before:  %s\n", Show(before).c_str());
  FocusEditor();
  keys();
  const bool ok = PumpUntil([&] { return TextOf(edit_) == expected && (!alsoDone || alsoDone()); });
  const std::string after = TextOf(edit_);
  printf("   after:   %s\n", Show(after).c_str());
  if (Check(ok, "expected " + Show(expected))) printf("   ok\n");
}

void Session::Run() {
  // 1. A deferred command of the library on its own: upper case in place.
  const std::string loud = "make this word loud";
  SetEditor(loud, 10, 14);
  Step("select \"word\", Caps+Q", loud, [] { Chord(VK_CAPITAL, 'Q'); }, "make this WORD loud");

  // 2. A numbered buffer: Caps+H stores the selection, Caps+Y pastes it.
  const std::string stored = "make this WORD loud";
  SetEditor(stored, 10, 14);
  Step("select \"WORD\", Caps+H stores it in buffer 1; at the end Space, Caps+Y pastes it", stored,
       [&] {
         Chord(VK_CAPITAL, 'H');
         Check(PumpUntil([&] { return ListItem(List(host::ID_BUFFERS), 0) == "1   WORD"; }),
               "buffer 1 did not get the selection");
         SendMessageA(edit_, EM_SETSEL, 19, 19);
         Tap(VK_SPACE);
         Chord(VK_CAPITAL, 'Y');
       },
       stored + " WORD");

  // 3. The history: two plain copies, pasted back with Caps+2 and Caps+1.
  const std::string two = "first text, second text";
  SetEditor(two, 0, 0);
  Step("copy \"first text\" and \"second text\" with Control+C, paste them with Caps+2, Space, Caps+1", two,
       [&] {
         SendMessageA(edit_, EM_SETSEL, 0, 10);
         Chord(VK_CONTROL, 'C');
         Check(WaitForHistory("first text"), "\"first text\" did not reach the history");
         SendMessageA(edit_, EM_SETSEL, 12, 23);
         Chord(VK_CONTROL, 'C');
         Check(WaitForHistory("second text"), "\"second text\" did not reach the history");
         // Each paste is seen to land before the next key, as a user
         // would look: a paste puts its text on the clipboard first, and a
         // later one must not overtake the editor's reading of it.
         SendMessageA(edit_, EM_SETSEL, 23, 23);
         Tap(VK_RETURN);
         Chord(VK_CAPITAL, '2');
         PumpUntil([&] { return EndsWith(TextOf(edit_), "first text"); });
         Tap(VK_SPACE);
         Chord(VK_CAPITAL, '1');
       },
       two + "\r\nfirst text second text");

  // 4. The plug-in menu: a web lookup of the copied words, caught at the shell.
  const std::string look = "look up corvella clipboard";
  const int webIndex = PluginIndex("Google Lookup");
  if (Check(webIndex >= 0 && webIndex < 9, "no web lookup plug-in")) {
    SetEditor(look, 8, 26);
    std::string url;
    Step("copy \"corvella clipboard\", Caps+Space, choose " + std::to_string(webIndex + 1) + " (Google Lookup)", look,
         [&] {
           Chord(VK_CONTROL, 'C');
           Check(WaitForHistory("corvella clipboard"), "the copy did not reach the history");
           Chord(VK_CAPITAL, VK_SPACE);
           Check(WaitForMenu(), "the plug-in menu did not open");
           Tap(static_cast<WORD>('1' + webIndex));
         },
         look, [&] {
           const auto urls = Urls();
           if (!urls.empty()) url = urls.back();
           return !url.empty();
         });
    printf("   browser asked to open: %s\n", url.c_str());
    Check(url.find("q=corvella+clipboard") != std::string::npos, "the query is not in the URL");
  }

  // 5. The history window: a typed word finds the copy, Enter pastes it.
  SetEditor("", 0, 0);
  Step("Caps+F1, type \"fir\" into the history window's search box, Enter", "",
       [&] {
         Chord(VK_CAPITAL, VK_F1);
         HWND window = WaitForHistoryWindow();
         if (!Check(window != nullptr, "the history window did not open")) return;
         TypeLetters("fir");
         Check(PumpUntil([&] { return HistoryRows(window) == 1; }), "the search did not narrow to one item");
         Tap(VK_RETURN);
       },
       "first text");
  // 6. A plug-in on a cut selection: the SQL plug-in's slot among F3 ... F8.
  const std::string sql = "select o.id,c.name,sum(l.qty*l.price) total from orders o,customers c,lines l "
                          "where o.cust_id=c.id and l.order_id=o.id and o.placed>sysdate-30 "
                          "group by o.id,c.name order by total desc";
  const int sqlIndex = PluginIndex("Oracle SQL");
  std::string formatted;
  if (Check(sqlIndex >= 0 && sqlIndex < 6, "no Oracle SQL plug-in in slots F3 ... F8")) {
    // What the plug-in itself answers, with Windows line breaks, is what
    // the host must paste.
    HMODULE sqlPlugin = LoadLibraryA((hostFolder_ + "CorvellaSqlPlugin.dll").c_str());
    auto process = sqlPlugin ? reinterpret_cast<ProcessBufferFn>(reinterpret_cast<void (*)()>(
                                   GetProcAddress(sqlPlugin, "ProcessBuffer")))
                             : nullptr;
    auto release = sqlPlugin ? reinterpret_cast<FreeBufferFn>(reinterpret_cast<void (*)()>(
                                   GetProcAddress(sqlPlugin, "FreeBuffer")))
                             : nullptr;
    if (Check(process && release, "CorvellaSqlPlugin.dll cannot be loaded here")) {
      char* answer = process(sql.c_str());
      formatted = answer ? ToCrLf(answer) : sql;
      release(answer);
    }
    const WORD key = static_cast<WORD>(VK_F3 + sqlIndex);
    SetEditor(sql, 0, -1);
    Step("select a messy SQL statement, Caps+F" + std::to_string(3 + sqlIndex) + " (plug-in " +
             std::to_string(sqlIndex + 1) + " in title order, the SQL formatter)",
         sql, [key] { Chord(VK_CAPITAL, key); }, formatted);
  }

  // 7. A Shift command with Shift held throughout, as hands do: notepad
  // gets Control+X and Control+V alone, and Shift is down again afterwards.
  const std::string indented = "\tfirst line\r\n\tsecond line";
  SetEditor(indented, 0, -1);
  bool shiftBack = false;
  Step("select two indented lines, hold Shift, Caps+Tab un-indents them", indented,
       [] {
         Key(VK_CAPITAL, false);
         Key(VK_LSHIFT, false);
         Tap(VK_TAB);
       },
       "first line\r\nsecond line", [&] { return shiftBack = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; });
  printf("   Shift still down for every program while held: %s\n", shiftBack ? "yes" : "no");
  Check(shiftBack, "Shift is not down again after the command");
  Key(VK_LSHIFT, true);
  Key(VK_CAPITAL, true);
  Check(PumpUntil([] { return !(GetAsyncKeyState(VK_SHIFT) & 0x8000); }), "Shift stays down after its release");

  // 8. A lookup of text no 8-bit code page holds: the plug-in's Unicode
  // entry points take it whole, and the URL carries its UTF-8.
  if (webIndex >= 0 && webIndex < 6) RunUnicodeLookup(webIndex);
  RunRichTextStep();
  RunDesktopSteps();
}

void Session::RunRichTextStep() {
  // Bold, italic, a colour and an underlined blue word, in a process of its
  // own; the letter-free "1" and "2" around the selection.
  const std::string document =
      R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}})"
      R"({\colortbl ;\red200\green0\blue0;\red0\green0\blue255;})"
      R"(\f0\fs28 1 keep {\b bold} {\i italic} {\cf1 red} {\ul\cf2 link} 2\par})";
  printf("\n== Windows' RichEdit control: select \"keep bold italic red link\", Caps+Q\n");
  rich_ = new wintest::RichEditor(document, "demo");
  if (!Check(rich_->ready(), "the RichEdit window did not appear")) return;
  SetWindowPos(rich_->window(), nullptr, 720, 750, 540, 130, SWP_NOZORDER | SWP_NOACTIVATE);
  printf("   before:  \"%s\"\n", textconv::Utf8(rich_->Text()).c_str());
  if (!Check(rich_->Select(2, 28), "the RichEdit control does not get the keyboard")) return;
  Chord(VK_CAPITAL, 'Q');
  const bool upper = PumpUntil([&] { return rich_->Text().find(L"KEEP BOLD ITALIC RED LINK") != std::wstring::npos; });
  printf("   after:   \"%s\"\n", textconv::Utf8(rich_->Text()).c_str());
  // The control's own RTF of its document, as it keeps it.
  const std::string rtf = rich_->Rtf();
  const size_t body = rtf.find("\\pard");
  printf("   its RTF: %s\n", rtf.substr(body == std::string::npos ? 0 : body).c_str());
  bool formatted = true;
  for (const char* mark : {"\\i ", "\\cf1 ", "\\cf2", "\\ul", "ITALIC", "RED", "LINK"})
    formatted = formatted && rtf.find(mark) != std::string::npos;
  if (Check(upper, "Caps+Q did not upper-case the selection") &&
      Check(formatted, "the formatting did not survive"))
    printf("   ok: the letters upper-cased, italic, colours and underline kept\n");
  FocusEditor();
}

void Session::RunUnicodeLookup(int webIndex) {
  const std::wstring words = L"\u65e5\u672c\u8a9e \u03a9\u03bc\u03ad\u03b3\u03b1 \U0001F600";
  const std::wstring text = L"look up " + words;
  printf("\n== select \"%s\", Caps+F%d (Google Lookup)\n", textconv::Utf8(words).c_str(), 3 + webIndex);
  printf("   before:  \"%s\"\n", textconv::Utf8(text).c_str());
  FocusEditor();
  SendMessageW(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  SendMessageW(edit_, EM_SETSEL, 8, static_cast<LPARAM>(text.size()));
  const size_t urlsBefore = Urls().size();
  Chord(VK_CAPITAL, static_cast<WORD>(VK_F3 + webIndex));
  std::string url;
  const bool ok = PumpUntil([&] {
    const auto urls = Urls();
    if (urls.size() > urlsBefore) url = urls.back();
    return !url.empty() && wintest::WideTextOf(edit_) == text;
  });
  printf("   after:   \"%s\"\n", textconv::Utf8(wintest::WideTextOf(edit_)).c_str());
  printf("   browser asked to open: %s\n", url.c_str());
  const bool whole = url.find("q=%E6%97%A5%E6%9C%AC%E8%AA%9E+%CE%A9%CE%BC%CE%AD%CE%B3%CE%B1+%F0%9F%98%80") !=
                     std::string::npos;
  if (Check(ok, "the text did not come back or no URL was opened") &&
      Check(whole, "the URL does not carry the whole text"))
    printf("   ok\n");
}

// The current user's Run entry for Corvella, "(none)" when there is none.
std::string RunEntry() { return wintest::RunEntry("Corvella"); }

// The notification area: Wine without a desktop panel shows it as a small
// window of its own; the shell's hidden Shell_TrayWnd is not it.
HWND TrayWindow() {
  if (HWND w = FindWindowA(nullptr, "Wine System Tray"); w && IsWindowVisible(w)) return w;
  HWND w = FindWindowA("Shell_TrayWnd", nullptr);
  return w && IsWindowVisible(w) ? w : nullptr;
}

void Session::OpenTrayMenu(bool forKeys) {
  // Beside the icon, so that the screenshot shows both.
  RECT tray;
  if (HWND w = TrayWindow(); w && GetWindowRect(w, &tray)) SetCursorPos(tray.right + 2, tray.top + 2);
  PostMessageA(host_, host::UWM_TRAY, 1, WM_RBUTTONUP);
  Check(WaitForMenu(forKeys), "the icon's menu did not open");
}

void Session::RunDesktopSteps() {
  // 7. A setting changed in the window: the tab size, used at once.
  printf("\n== type 4 into the host's Tab size field, Apply; select two lines, Caps+Tab\n");
  const char four[] = "4";
  SendMessageA(GetDlgItem(host_, host::ID_TAB_SIZE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(four));
  SendMessageA(GetDlgItem(host_, host::ID_TAB_SIZE_APPLY), BM_CLICK, 0, 0);
  const bool applied =
      PumpUntil([&] { return TextOf(GetDlgItem(host_, host::ID_STATUS)).find("4 spaces") != std::string::npos; });
  printf("   host:    %s\n", TextOf(GetDlgItem(host_, host::ID_STATUS)).c_str());
  if (Check(applied, "the tab size was not applied")) {
    const std::string lines = "first line\r\nsecond line";
    SetEditor(lines, 0, -1);
    Step("select two lines, Caps+Tab: indented by the new tab size", lines, [] { Chord(VK_CAPITAL, VK_TAB); },
         "    first line\r\n    second line");
  }

  // 8. A second start hands over to the running host and ends.
  printf("\n== start CorvellaHost.exe a second time\n");
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::string command = "\"" + hostExe_ + "\"";
  DWORD code = 259;
  if (Check(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi),
            "cannot start the host again")) {
    WaitForSingleObject(pi.hProcess, 10000);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  int hosts = 0;
  for (HWND w = FindWindowA(host::HOST_WINDOW_CLASS, nullptr); w;
       w = FindWindowExA(nullptr, w, host::HOST_WINDOW_CLASS, nullptr))
    ++hosts;
  printf("   the second start ended with status %lu; host windows: %d\n", code, hosts);
  if (Check(code == 0 && hosts == 1, "the second start did not hand over")) printf("   ok\n");

  // 9. The clipboard comes back after a command.
  RunRestoreStep();

  // 10. A restart keeps the history and the buffers.
  RunRestartStep();

  // 11. Start with Windows from the icon's menu, on and off again.
  printf("\n== the icon's menu: Start with Windows, twice\n");
  for (const bool on : {true, false}) {
    OpenTrayMenu();
    Tap('W');
    const bool changed = PumpUntil([&] { return (RunEntry() != "(none)") == on; });
    printf("   HKCU\\...\\Run\\Corvella: %s\n", RunEntry().c_str());
    // With the demo's own settings file, which it runs with.
    const std::string expected = "\"" + hostExe_ + "\" --hidden \"--ini=" + ini_ + "\"";
    if (Check(changed && (on ? RunEntry() == expected : RunEntry() == "(none)"),
              on ? "the Run entry was not written" : "the Run entry was not removed"))
      printf("   ok\n");
  }

  // 12. The history window stays open for the screenshot, searching.
  printf("\n== Caps+F1, type \"text\": the history window, open for the screenshot\n");
  FocusEditor();
  Chord(VK_CAPITAL, VK_F1);
  if (HWND window = WaitForHistoryWindow(); Check(window != nullptr, "the history window did not open")) {
    TypeLetters("text");
    const bool found = PumpUntil([&] { return HistoryRows(window) >= 2; });
    printf("   %d items hold \"text\"\n", HistoryRows(window));
    if (Check(found, "the search did not find the copies")) printf("   ok\n");
  }
}

void Session::PrintGeometry() const {
  RECT a, b;
  GetWindowRect(host_, &a);
  GetWindowRect(notepad_, &b);
  // With the notification area's window, an open menu, the RichEdit
  // window and the history window.
  for (HWND w : {TrayWindow(), FindWindowA("#32768", nullptr), FindWindowW(wintest::RICH_EDITOR_CLASS, nullptr),
                 FindWindowA(host::HISTORY_WINDOW_CLASS, nullptr)}) {
    RECT c;
    if (!w || !IsWindowVisible(w) || !GetWindowRect(w, &c)) continue;
    a.left = c.left < a.left ? c.left : a.left;
    a.top = c.top < a.top ? c.top : a.top;
    a.right = c.right > a.right ? c.right : a.right;
    a.bottom = c.bottom > a.bottom ? c.bottom : a.bottom;
  }
  const LONG left = (a.left < b.left ? a.left : b.left) - 10, top = (a.top < b.top ? a.top : b.top) - 10;
  const LONG right = (a.right > b.right ? a.right : b.right) + 10;
  const LONG bottom = (a.bottom > b.bottom ? a.bottom : b.bottom) + 10;
  printf("GEOMETRY %ldx%ld+%ld+%ld\n", right - (left < 0 ? 0 : left), bottom - (top < 0 ? 0 : top),
         left < 0 ? 0L : left, top < 0 ? 0L : top);
}

int Quit() {
  // The window left open for the screenshot goes first, as a user's Escape
  // closes it; then the menu's Exit.
  HWND history = FindWindowA(host::HISTORY_WINDOW_CLASS, nullptr);
  if (MenuVisible() || (history && IsWindowVisible(history))) {
    Tap(VK_ESCAPE);
    PumpUntil([&] { return !MenuVisible() && !(history && IsWindowVisible(history)); }, 2000);
  }
  if (HWND rich = FindWindowW(wintest::RICH_EDITOR_CLASS, nullptr)) PostMessageW(rich, WM_CLOSE, 0, 0);
  if (wintest::QuitHost()) return 0;
  fprintf(stderr, "host_demo_driver: the host did not exit\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Unbuffered, so that each step shows as it happens; binary, so that the
  // lines end as the shell expects.
  setvbuf(stdout, nullptr, _IONBF, 0);
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 2 && strcmp(argv[1], "quit") == 0) return Quit();
  if (argc != 4 || strcmp(argv[1], "run") != 0) {
    fprintf(stderr, "usage: host_demo_driver run <CorvellaHost.exe> <url log file> | quit\n");
    return 2;
  }
  Session session;
  if (session.Start(argv[2], argv[3])) session.Run();
  printf("\n%s\n", session.failures() == 0 ? "Every step gave the expected text."
                                            : (std::to_string(session.failures()) + " check(s) failed.").c_str());
  session.PrintGeometry();
  return session.failures() == 0 ? 0 : 1;
}
