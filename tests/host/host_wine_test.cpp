// The reference host on the real platform: its window in this process with
// the shipped hot-key library and plug-ins (copied into a folder of their
// own with test plug-ins and a DLL that is none), a real edit control as the
// user's application, real injected key presses, and its popup menus chosen
// with keys as a user chooses them. The shipped program itself is run for
// its command line and INI file.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "contract/hook_contract.h"
#include "corvella_version.h"
#include "host/win32/host_app.h"
#include "host/win32/startup.h"
#include "tests/support/host_session.h"
#include "tests/support/plugin_dll.h"
#include "tests/support/program_run.h"
#include "tests/support/text_convert.h"
#include "tests/support/url_log.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;

const std::string BIN = host::ProgramFolder();

std::string TempFolder(const std::string& name) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + name + "-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteFileText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string ReadFileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Sets the default value of HKCR\<scheme>\shell\open\command for the life
// of the object and puts the old one back afterwards.
class SchemeHandler {
 public:
  SchemeHandler(const std::string& scheme, const std::string& command) : key_(scheme + "\\shell\\open\\command") {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
      return;
    char old[1024];
    DWORD size = sizeof old, type = 0;
    hadOld_ = !RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(old), &size) && type == REG_SZ;
    if (hadOld_) old_.assign(old, size ? size - 1 : 0);
    set_ = !RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>(command.size() + 1));
    RegCloseKey(key);
  }
  ~SchemeHandler() {
    HKEY key;
    if (!set_ || RegOpenKeyExA(HKEY_CLASSES_ROOT, key_.c_str(), 0, KEY_ALL_ACCESS, &key)) return;
    if (hadOld_)
      RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(old_.c_str()),
                     static_cast<DWORD>(old_.size() + 1));
    else
      RegDeleteValueA(key, nullptr);
    RegCloseKey(key);
  }
  bool set() const { return set_; }

 private:
  std::string key_, old_;
  bool hadOld_ = false, set_ = false;
};

bool MenuWindowVisible() {
  for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr))
    if (IsWindowVisible(w)) return true;
  return false;
}

// Lets the focus changes made so far reach this thread before the next
// one. Under Wine every activation of a window moves the X focus, and the X
// server's word of it arrives later, as an event the window's thread reads
// at its next message: a FocusOut of the host read only after the host has
// taken the foreground again for a menu cancels that menu (the X11 driver
// sends WM_CANCELMODE to the foreground window it thinks lost the focus).
// Asking the X server where the pointer is (GetCursorPos, when the pointer
// has been still) is a round trip: every event the server sent before it is
// here after it, and one pass of the message pump reads them.
void SettleFocus() {
  POINT ignored;
  GetCursorPos(&ignored);
  PumpUntil([] { return true; });
}

// Answers the next popup menu of `app` with keys, as a user would. The host
// runs TrackPopupMenu on this thread, in a message loop of its own; only a
// timer gets this test back in there. It types once the menu is on screen
// with the thread in the menu's loop.
class MenuDriver {
 public:
  MenuDriver(const host::HostApp& app, std::vector<WORD> keys, std::function<void(HMENU)> inspect = {})
      : app_(app), keys_(std::move(keys)), inspect_(std::move(inspect)) {
    SettleFocus();
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 10, &MenuDriver::Tick);
  }
  ~MenuDriver() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool typed() const { return typed_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    MenuDriver* self = current_;
    if (!self || !self->app_.menuOpen()) return;
    if (self->typed_) {
      // Keys that went elsewhere must fail the test, not hang it.
      if (GetTickCount() - self->typedAt_ > 3000) EndMenu();
      return;
    }
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!self->openedAt_) self->openedAt_ = GetTickCount();
    // The host's menu runs on this thread, which gets these keys whichever
    // of its windows is in front.
    if (!MenuWindowVisible() || !GetGUIThreadInfo(GetCurrentThreadId(), &info) || !(info.flags & GUI_INMENUMODE)) {
      // A menu that never becomes ready must fail the test, not hang it.
      if (GetTickCount() - self->openedAt_ > 3000) EndMenu();
      return;
    }
    if (self->inspect_) self->inspect_(MenuOnScreen());
    self->typed_ = true;
    self->typedAt_ = GetTickCount();
    for (WORD vk : self->keys_) InjectTap(vk);
  }

  static MenuDriver* current_;
  // The menu that the visible menu window shows.
  static HMENU MenuOnScreen() {
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w;
         w = FindWindowExA(nullptr, w, "#32768", nullptr))
      if (IsWindowVisible(w)) return reinterpret_cast<HMENU>(SendMessageA(w, MN_GETHMENU, 0, 0));
    return nullptr;
  }

  const host::HostApp& app_;
  std::vector<WORD> keys_;
  std::function<void(HMENU)> inspect_;
  UINT_PTR timer_ = 0;
  bool typed_ = false;
  DWORD typedAt_ = 0, openedAt_ = 0;
};
MenuDriver* MenuDriver::current_ = nullptr;

// Answers the next message box of this process: records its title and
// text and presses its OK button, as a user who has read it would.
class DialogDriver {
 public:
  // `before` (may be empty) acts on the dialog before OK is pressed; OK
  // waits until `ready` (may be empty) sees the dialog take it, since some
  // dialogs fill themselves in after they show.
  explicit DialogDriver(std::function<void(HWND)> before = {}, std::function<bool(HWND)> ready = {},
                        DWORD giveUpMs = 20000)
      : giveUpMs_(giveUpMs), before_(std::move(before)), ready_(std::move(ready)) {
    current_ = this;
    start_ = GetTickCount();
    timer_ = SetTimer(nullptr, 0, 10, &DialogDriver::Tick);
  }
  ~DialogDriver() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool answered() const { return answered_; }
  const std::string& title() const { return title_; }
  const std::string& text() const { return text_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    DialogDriver* self = current_;
    if (!self || self->answered_) return;
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w;
         w = FindWindowExA(nullptr, w, "#32770", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(w, &pid);
      if (pid != GetCurrentProcessId() || !IsWindowVisible(w)) continue;
      // `before` again now and then, not on every tick: a dialog that is
      // still filling itself in may undo it, and one that is told the same
      // thing a hundred times a second may never settle.
      const DWORD now = GetTickCount();
      if (self->before_ && now - self->lastBefore_ >= BEFORE_EVERY_MS) {
        self->before_(w);
        self->lastBefore_ = now;
      }
      if (self->ready_ && !self->ready_(w)) {
        // A dialog that never gets ready is cancelled, so that the test
        // fails (answered() stays false) instead of waiting for ever.
        if (now - self->start_ > self->giveUpMs_) {
          self->answered_ = false;
          self->current_ = nullptr;
          PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
        }
        return;
      }
      self->title_ = WindowText(w);
      self->text_ = WindowText(GetDlgItem(w, 0xFFFF));  // the message box's text
      self->answered_ = true;
      PostMessageA(w, WM_COMMAND, IDOK, 0);
      return;
    }
  }

  static constexpr DWORD BEFORE_EVERY_MS = 250;
  static DialogDriver* current_;
  DWORD giveUpMs_;
  DWORD start_ = 0;
  DWORD lastBefore_ = 0;
  std::function<void(HWND)> before_;
  std::function<bool(HWND)> ready_;
  UINT_PTR timer_ = 0;
  bool answered_ = false;
  std::string title_, text_;
};
DialogDriver* DialogDriver::current_ = nullptr;

// Whether the shell has the host's icon: only an icon that is there can be
// modified.
bool TrayIconExists(HWND window) {
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = host::TrayIcon::ICON_ID;
  data.uFlags = NIF_TIP;
  wcscpy(data.szTip, L"Corvella");
  return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// The current user's Run entry of the host, "(none)" when there is none.
std::wstring RunEntry() { return RunEntryW(host::AUTOSTART_VALUE); }

std::string IniValue(const std::string& ini, const char* key) {
  char value[512];
  GetPrivateProfileStringA("Corvella", key, "<none>", value, sizeof value, ini.c_str());
  return value;
}

using Editor = EditApp;

// The test plug-ins' books, written by each into the folder named here
// (tests/host/test_plugins.cpp), since they run in runners of their own.
std::string countsFolder;

struct BlockCounts {
  long calls = 0, freed = 0, live = 0, foreign = 0, wideCalls = 0, unloaded = 0;
};

// The books of test plug-in `dll` (its file name) as its runner last wrote
// them; all 0 when it has written none since the test began.
BlockCounts CountsOf(const std::string& dll) {
  BlockCounts c;
  std::istringstream(ReadFileText(countsFolder + dll + ".counts")) >> c.calls >> c.freed >> c.live >> c.foreign >>
      c.wideCalls >> c.unloaded;
  return c;
}

// The plug-ins that fail, with an echo and a null answer beside them; in
// title order: Crash, Echo lines, Hang, Huge answer, Null answer (F3 … F7).
// The one that crashes in GetTitle never makes the list.
const char* const FAILING_FOLDER[] = {"host_test_crash.dll", "host_test_echo.dll", "host_test_hang.dll",
                                      "host_test_huge.dll",  "host_test_null.dll", "host_test_bad_title.dll"};

// A new test's books start empty.
void ClearCounts() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((countsFolder + "*.counts").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do DeleteFileA((countsFolder + found.cFileName).c_str());
  while (FindNextFileA(search, &found));
  FindClose(search);
}

class HostTest : public ::testing::Test {
 protected:
  // The library has room for exactly two attaches: every attach of the
  // host's own was undone, once.
  static void ExpectExactlyTwoAttachesFree() {
    HostWindow first, second, third;
    EXPECT_EQ(hook.ClipInit(first.window()), 1);
    EXPECT_EQ(hook.ClipInit(second.window()), 1);
    EXPECT_EQ(hook.ClipInit(third.window()), 0);
    hook.ClipTerm();
    hook.ClipTerm();
  }
  static void SetUpTestSuite() {
    std::string counts = TempFolder("corvella-host-counts");
    countsFolder = counts;
    counts.pop_back();
    SetEnvironmentVariableA("CORVELLA_TEST_PLUGIN_COUNTS", counts.c_str());
    folder = TempFolder("corvella-host-plugins");
    const char* const files[] = {"WebSearchLookup.dll", "DictLookup.dll",   "host_test_echo.dll",
                                 "host_test_null.dll",  "CorvellaHook.dll", "host_test_not_plugin.dll",
                                 "CorvellaSqlPlugin.dll"};
    for (const char* file : files) CopyFileA((BIN + file).c_str(), (folder + file).c_str(), FALSE);
    WriteFileText(folder + "readme.txt", "not a DLL");
    // A second folder with the plug-ins of both roads, which would leave the
    // first one no free function-key slot.
    wideFolder = TempFolder("corvella-host-wide-plugins");
    const char* const wideFiles[] = {"host_test_echo.dll", "host_test_wide.dll", "host_test_half.dll",
                                     "CorvellaHook.dll"};
    for (const char* file : wideFiles) CopyFileA((BIN + file).c_str(), (wideFolder + file).c_str(), FALSE);
    // A third with the plug-ins that fail, beside the echo and the null.
    failFolder = TempFolder("corvella-host-failing-plugins");
    for (const char* file : FAILING_FOLDER) CopyFileA((BIN + file).c_str(), (failFolder + file).c_str(), FALSE);
    urlLog = TempFolder("corvella-host-urls") + "urls.txt";
    wintest::SetUrlLog(urlLog);
    const std::string command = "\"" + BIN + "url_logger.exe\" \"%1\"";
    http = new SchemeHandler("http", command);
    https = new SchemeHandler("https", command);
    std::string error;
    ASSERT_TRUE(hook.Load(BIN + "CorvellaHook.dll", error)) << error;
  }
  static void TearDownTestSuite() {
    delete https;
    delete http;
    hook.Unload();
  }

  host::HostApp::Config Config() const {
    host::HostApp::Config config;
    config.hookPath = BIN + "CorvellaHook.dll";
    config.pluginFolder = PluginFolder();
    config.historyPath = HistoryPath();
    config.quitOnClose = false;
    return config;
  }

  void SetUp() override {
    ASSERT_TRUE(http && http->set() && https && https->set()) << "cannot register the URL logger";
    ClearCounts();
    // Shown without activation, so that the editor keeps the keyboard.
    host::HostApp::Config config = Config();
    config.settings.hidden = true;
    ASSERT_TRUE(app.Start(config));
    ShowWindow(app.window(), SW_SHOWNOACTIVATE);
    ASSERT_TRUE(app.hotKeysOn()) << app.status();
    editor.Focus();
  }
  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : app.log()) printf("  host log: %s\n", line.c_str());
    app.Stop();
  }

  std::string ListItem(int id, int index) const {
    HWND list = GetDlgItem(app.window(), id);
    const LRESULT n = SendMessageA(list, LB_GETTEXTLEN, index, 0);
    if (n == LB_ERR) return "<none>";
    std::string text(n, '\0');
    SendMessageA(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
    return text;
  }
  std::wstring WideListItem(int id, int index) const {
    HWND list = GetDlgItem(app.window(), id);
    const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, index, 0);
    if (n == LB_ERR) return L"(none)";
    std::wstring text(n + 1, L'\0');
    text.resize(SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(&text[0])));
    return text;
  }
  int ListCount(int id) const {
    return static_cast<int>(SendMessageA(GetDlgItem(app.window(), id), LB_GETCOUNT, 0, 0));
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : app.log())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // The plug-in's index in the host's order, -1 when it is not loaded.
  int IndexOf(const std::string& file) const {
    for (std::size_t i = 0; i < app.plugins().size(); ++i)
      if (app.plugins()[i].name.file == file) return static_cast<int>(i);
    return -1;
  }
  std::vector<std::string> Urls() const { return wintest::LoggedUrls(urlLog); }
  void Select(const std::string& text, int start, int end) {
    editor.SetText(text);
    editor.Select(start, end);
  }
  // `text` in brackets, the text selected.
  void SelectWide(const std::wstring& text) {
    const std::wstring all = L"[" + text + L"]";
    SendMessageW(editor.edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(all.c_str()));
    editor.Select(1, 1 + static_cast<int>(text.size()));
  }
  std::wstring WideText() const {
    const int n = GetWindowTextLengthW(editor.edit());
    std::wstring text(n > 0 ? n + 1 : 1, L'\0');
    GetWindowTextW(editor.edit(), &text[0], n + 1);
    text.resize(n > 0 ? n : 0);
    return text;
  }
  bool WaitForWideText(const std::wstring& expected) {
    return PumpUntil([&] { return WideText() == expected; });
  }
  bool SetWideClipboard(const std::wstring& text) {
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(block);
    const bool ok = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    if (!ok) GlobalFree(block);
    CloseClipboard();
    return ok;
  }

  virtual std::string PluginFolder() const { return folder; }
  // Empty: no history archive.
  virtual std::string HistoryPath() const { return std::string(); }

  static std::string folder, wideFolder, failFolder, urlLog;
  static SchemeHandler *http, *https;
  static host::HookLibrary hook;  // the same module as the host's: its stores, its attach count

  Editor editor;
  host::HostApp app;
};
std::string HostTest::folder, HostTest::wideFolder, HostTest::failFolder, HostTest::urlLog;
SchemeHandler *HostTest::http = nullptr, *HostTest::https = nullptr;
host::HookLibrary HostTest::hook;

TEST_F(HostTest, PluginsAreTheFolderDllsWithTheThreeExportsInTitleOrder) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < app.plugins().size(); ++i) files.push_back(app.plugins()[i].name.file);
  std::vector<std::string> expected = {"host_test_echo.dll", "WebSearchLookup.dll", "DictLookup.dll",
                                       "host_test_null.dll"};
  if (Exists(folder + "CorvellaSqlPlugin.dll")) expected.push_back("CorvellaSqlPlugin.dll");
  EXPECT_EQ(files, expected);
  // The shipped plug-ins have the Unicode pair, the 8-bit test ones not.
  for (std::size_t i = 0; i < app.plugins().size(); ++i) {
    const std::string& file = app.plugins()[i].name.file;
    SCOPED_TRACE(file);
    const bool both = file != "host_test_echo.dll" && file != "host_test_null.dll";
    EXPECT_EQ(app.plugins().TakesUnicode(i), both);
  }

  EXPECT_TRUE(Logged("Skipped host_test_not_plugin.dll: not a plug-in"));
  // Not one of them is loaded in the host's process: each runs in its runner.
  for (const char* file : {"host_test_echo.dll", "WebSearchLookup.dll", "DictLookup.dll", "host_test_null.dll",
                           "CorvellaSqlPlugin.dll", "host_test_not_plugin.dll"})
    EXPECT_EQ(GetModuleHandleA((folder + file).c_str()), nullptr) << file << " is loaded in the host";
  // The copy of the hook library is not even loaded: a second image would
  // bring a second shared state block.
  EXPECT_EQ(GetModuleHandleA((folder + "CorvellaHook.dll").c_str()), nullptr);
  EXPECT_FALSE(Logged("readme.txt"));

  ASSERT_EQ(ListCount(host::ID_PLUGINS), static_cast<int>(expected.size()));
  EXPECT_EQ(ListItem(host::ID_PLUGINS, 0), "F3   Echo lines (test)   (host_test_echo.dll)");
  EXPECT_EQ(ListItem(host::ID_PLUGINS, 1), "F4   Google Lookup   (WebSearchLookup.dll)");
}

TEST_F(HostTest, StoresAreShownAsTheyChange) {
  EXPECT_EQ(ListItem(host::ID_HISTORY, 0), "1   (empty)");
  // A plain Control + C in the editor is captured by the library.
  Select("copied\r\nin two lines", 0, -1);
  InjectKey(VK_CONTROL, false);
  InjectTap('C');
  InjectKey(VK_CONTROL, true);
  EXPECT_TRUE(PumpUntil([&] { return ListItem(host::ID_HISTORY, 0) == "1   copied in two lines"; }))
      << ListItem(host::ID_HISTORY, 0);
  EXPECT_TRUE(Logged("History: copied in two lines"));

  hook.Write(HISTORY_ID_FIRST + 3, std::string(200, 'x'));
  EXPECT_TRUE(PumpUntil([&] { return ListItem(host::ID_HISTORY, 3).size() < 100; }));
  EXPECT_EQ(ListItem(host::ID_HISTORY, 3), "4   " + std::string(87, 'x') + "...");

  // Buffers by both roads: SetBufferData (wParam 0-8) and a hot key (100-108).
  hook.Write(BUFFER_ID_FIRST + 4, "written");
  EXPECT_TRUE(PumpUntil([&] { return ListItem(host::ID_BUFFERS, 4) == "5   written"; }));
  Select("stored", 0, -1);
  CapsChord('J');
  EXPECT_TRUE(PumpUntil([&] { return ListItem(host::ID_BUFFERS, 1) == "2   stored"; }));
  EXPECT_TRUE(Logged("Buffer 5 changed"));
  EXPECT_TRUE(Logged("Buffer 2 changed"));
}

// Every script as it is, with no detour through the code page: the lists
// and the F1 and F2 menus show the stores' texts whole, the log names them
// whole, and a long one is cut between characters, never inside one.
TEST_F(HostTest, StoresInEveryScriptAreShownAsTheyAreInTheListsAndMenus) {
  const std::wstring texts[] = {
      L"\u03a9\u03bc\u03ad\u03b3\u03b1 \u03b1\u03b2\u03b3",            // Greek
      L"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8",            // Japanese
      L"a\U0001F600b \U0001F389 end",                                // emoji, beyond the BMP
      L"\u041e\u0442\u0447\u0451\u0442 & \u043f\u0440\u0438\u0432\u0435\u0442",  // Cyrillic, an ampersand
  };
  const std::size_t count = sizeof texts / sizeof texts[0];
  for (std::size_t k = 0; k < count; ++k) {
    hook.WriteWide(HISTORY_ID_FIRST + static_cast<int>(k), texts[k]);
    hook.WriteWide(BUFFER_ID_FIRST + static_cast<int>(k), texts[count - 1 - k]);
  }
  std::wstring cjk, emoji;
  for (int i = 0; i < 100; ++i) cjk += L"\u6f22", emoji += L"\U0001F680";
  hook.WriteWide(BUFFER_ID_FIRST + 5, cjk);
  hook.WriteWide(BUFFER_ID_FIRST + 6, emoji);
  const auto repeated = [](const std::wstring& unit, int n) {
    std::wstring out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
  };
  std::vector<std::wstring> history, buffers;
  for (std::size_t k = 0; k < count; ++k) {
    history.push_back(std::to_wstring(k + 1) + L"   " + texts[k]);
    buffers.push_back(std::to_wstring(k + 1) + L"   " + texts[count - 1 - k]);
  }
  buffers.push_back(L"5   (empty)");
  buffers.push_back(L"6   " + repeated(L"\u6f22", 87) + L"...");
  buffers.push_back(L"7   " + repeated(L"\U0001F680", 87) + L"...");
  for (std::size_t k = 0; k < history.size(); ++k) {
    SCOPED_TRACE("history " + std::to_string(k + 1));
    EXPECT_TRUE(PumpUntil([&] { return WideListItem(host::ID_HISTORY, static_cast<int>(k)) == history[k]; }))
        << textconv::Utf8(WideListItem(host::ID_HISTORY, static_cast<int>(k)));
  }
  for (std::size_t k = 0; k < buffers.size(); ++k) {
    SCOPED_TRACE("buffer " + std::to_string(k + 1));
    EXPECT_TRUE(PumpUntil([&] { return WideListItem(host::ID_BUFFERS, static_cast<int>(k)) == buffers[k]; }))
        << textconv::Utf8(WideListItem(host::ID_BUFFERS, static_cast<int>(k)));
  }
  EXPECT_TRUE(Logged("History: " + textconv::Utf8(texts[0]))) << "the log names the newest entry whole";

  // The menus: each item with its digit, an ampersand doubled so that it
  // shows, a long text cut to 60 characters.
  const auto menuItem = [](int k, const std::wstring& text) {
    std::wstring escaped;
    for (wchar_t c : text) escaped += c == L'&' ? std::wstring(L"&&") : std::wstring(1, c);
    return L"&" + std::to_wstring(k + 1) + L"  " + escaped;
  };
  std::vector<std::wstring> historyMenu, bufferMenu;
  for (std::size_t k = 0; k < count; ++k) {
    historyMenu.push_back(menuItem(static_cast<int>(k), texts[k]));
    bufferMenu.push_back(menuItem(static_cast<int>(k), texts[count - 1 - k]));
  }
  bufferMenu.push_back(menuItem(5, repeated(L"\u6f22", 57) + L"..."));
  bufferMenu.push_back(menuItem(6, repeated(L"\U0001F680", 57) + L"..."));
  const struct {
    const char* name;
    WORD hotKey;
    const std::vector<std::wstring>& items;
  } menus[] = {{"Caps+F1", VK_F1, historyMenu}, {"Caps+F2", VK_F2, bufferMenu}};
  for (const auto& menu : menus) {
    SCOPED_TRACE(menu.name);
    std::vector<std::wstring> shown;
    MenuDriver driver(app, {VK_ESCAPE}, [&](HMENU m) {
      for (int i = 0, n = GetMenuItemCount(m); i < n; ++i) {
        wchar_t text[512] = {};
        GetMenuStringW(m, i, text, 512, MF_BYPOSITION);
        shown.push_back(text);
      }
    });
    Select("", 0, 0);
    CapsChord(menu.hotKey);
    EXPECT_TRUE(PumpUntil([&] { return driver.typed() && !app.menuOpen(); }));
    EXPECT_EQ(shown, menu.items);
  }

  // The one chosen is pasted whole, and the log says which.
  Select("", 0, 0);
  {
    MenuDriver driver(app, {'3'});
    CapsChord(VK_F2);
    EXPECT_TRUE(WaitForWideText(texts[count - 3])) << editor.Text();
    EXPECT_TRUE(driver.typed());
  }
  EXPECT_TRUE(Logged("Caps+F2: pasted \"" + textconv::Utf8(texts[count - 3]) + "\""));
}

// A store into a buffer that held a text moves that text into the history;
// the library announces only the buffer, and the history list shows the move.
TEST_F(HostTest, StoreOverABufferShowsItsOldTextInTheHistory) {
  Select("first", 0, -1);
  CapsChord('K');
  ASSERT_TRUE(PumpUntil([&] { return ListItem(host::ID_BUFFERS, 2) == "3   first"; })) << ListItem(host::ID_BUFFERS, 2);
  EXPECT_EQ(ListItem(host::ID_HISTORY, 0), "1   (empty)");
  Select("second", 0, -1);
  CapsChord('K');
  ASSERT_TRUE(PumpUntil([&] { return ListItem(host::ID_BUFFERS, 2) == "3   second"; })) << ListItem(host::ID_BUFFERS, 2);
  EXPECT_TRUE(PumpUntil([&] { return ListItem(host::ID_HISTORY, 0) == "1   first"; })) << ListItem(host::ID_HISTORY, 0);
  EXPECT_EQ(ListItem(host::ID_HISTORY, 1), "2   (empty)");
}

struct CutRow {
  const char* name;
  const char* plugin;  // file of the plug-in in the slot, or null for a slot past the last
  const char* selected;
  const char* expected;  // the selection afterwards
  const char* logged;
};

TEST_F(HostTest, FunctionKeysRunTheirPluginOnTheCutSelection) {
  const CutRow rows[] = {
      {"answer with LF pasted with CR LF", "host_test_echo.dll", "one\r\ntwo", "> one\r\n> two", " -> "},
      {"null answer puts the text back", "host_test_null.dll", "keep me", "keep me", "no answer"},
      {"lookup puts the text back", "DictLookup.dll", "look up", "look up", "text put back"},
      {"empty slot puts the text back", nullptr, "nobody home", "nobody home", "no plug-in in this slot"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const int index = row.plugin ? IndexOf(row.plugin) : static_cast<int>(host::SLOT_COUNT) - 1;
    ASSERT_GE(index, 0);
    ASSERT_TRUE(row.plugin || static_cast<int>(app.plugins().size()) <= index) << "no free slot";
    const std::string before = std::string("[") + row.selected + "]";
    Select(before, 1, 1 + static_cast<int>(strlen(row.selected)));
    CapsChord(static_cast<WORD>(VK_F3 + index));
    const std::string expected = std::string("[") + row.expected + "]";
    EXPECT_TRUE(PumpUntil([&] { return Logged(row.logged); }));
    EXPECT_TRUE(editor.WaitForText(expected)) << "editor holds \"" << editor.Text() << "\"";
  }
  // The lookup's query reaches the shell on its own time; wait for it here,
  // so that it does not land in a later test's log.
  EXPECT_TRUE(PumpUntil([&] {
    const auto urls = Urls();
    return !urls.empty() && urls.back().find("?search=look+up&") != std::string::npos;
  }, 5000));
  const BlockCounts echo = CountsOf("host_test_echo.dll");
  EXPECT_EQ(echo.calls, 1);
  EXPECT_EQ(echo.freed, 1);
  EXPECT_EQ(echo.live, 0);
  EXPECT_EQ(echo.foreign, 0);
  EXPECT_EQ(CountsOf("host_test_null.dll").calls, 1);
  EXPECT_EQ(CountsOf("host_test_null.dll").foreign, 0);
}

// The plug-ins take 8-bit text: a text that the code page cannot hold is not
// handed to them. On Caps+F3 and the rest the cut text goes back whole; the
// status line and the log say why.
TEST_F(HostTest, TextBeyondTheCodePageIsNotGivenToAPlugin) {
  const int index = IndexOf("host_test_echo.dll");
  ASSERT_GE(index, 0);
  const std::wstring text = L"[\u03a9\u03bc\u03ad\u03b3\u03b1 \u2713]";
  SendMessageW(editor.edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  editor.Select(1, static_cast<int>(text.size()) - 1);
  CapsChord(static_cast<WORD>(VK_F3 + index));
  EXPECT_TRUE(PumpUntil([&] { return Logged("cannot hold"); }));
  EXPECT_NE(app.status().find("ANSI code page cannot hold"), std::string::npos) << app.status();
  wchar_t buffer[64] = {};
  EXPECT_TRUE(PumpUntil([&] {
    SendMessageW(editor.edit(), WM_GETTEXT, 64, reinterpret_cast<LPARAM>(buffer));
    return text == buffer;
  })) << "the cut text is put back whole";
  EXPECT_EQ(CountsOf("host_test_echo.dll").calls, 0);

  // A text that fits still goes to the plug-in.
  Select("[caf\xE9]", 1, 5);
  CapsChord(static_cast<WORD>(VK_F3 + index));
  EXPECT_TRUE(editor.WaitForText("[> caf\xE9]")) << editor.Text();

}

// The texts of the Unicode suites, with line breaks.
const std::wstring UNICODE_TEXTS[] = {
    L"hello World",
    L"Gr\u00fc\u00dfe caf\u00e9 \u00ff\u0160",
    L"\u03a9\u03bc\u03ad\u03b3\u03b1 \u03b1\u03b2\u03b3",
    L"\u041e\u0442\u0447\u0451\u0442 \u043f\u0440\u0438\u0432\u0435\u0442",
    L"\u65e5\u672c\u8a9e \u2713 \u2192",
    L"a\U0001F600b \U0001D11E",
    L"\tone  two\r\nthree\r\n\t four",
};

// "W> " before every line, with CR LF between: what the wide echo's answer
// is pasted as.
std::wstring WideEchoed(const std::wstring& text) {
  std::wstring out = L"W> ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    if (text[i] == L'\n') {
      out += L"\r\nW> ";
      continue;
    }
    out += text[i];
  }
  return out;
}

// A plug-in with the Unicode pair gets every text whole on every road:
// Caps+F3 … F8 on the cut selection, Caps+E on the copied selection and
// Caps+Space on the clipboard; its 8-bit road is never taken.
// The host on the folder of plug-ins of both roads.
class HostWideTest : public HostTest {
 protected:
  std::string PluginFolder() const override { return wideFolder; }
};

TEST_F(HostWideTest, BothHalvesOfTheUnicodePairOrNeither) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < app.plugins().size(); ++i) files.push_back(app.plugins()[i].name.file);
  EXPECT_EQ(files, (std::vector<std::string>{"host_test_echo.dll", "host_test_wide.dll", "host_test_half.dll"}));
  for (std::size_t i = 0; i < app.plugins().size(); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(app.plugins().TakesUnicode(i), files[i] == "host_test_wide.dll");
  }
  EXPECT_TRUE(Logged("host_test_half.dll exports only one of ProcessBufferW and FreeBufferW"));

  // The half pair is no pair: that plug-in is refused a text beyond the
  // code page, as every 8-bit one is.
  const int half = IndexOf("host_test_half.dll");
  ASSERT_GE(half, 0);
  const std::wstring text = L"日本語";
  SelectWide(text);
  CapsChord(static_cast<WORD>(VK_F3 + half));
  EXPECT_TRUE(PumpUntil([&] { return Logged("cannot hold"); }));
  EXPECT_TRUE(WaitForWideText(L"[" + text + L"]")) << "the cut text is put back whole";
  EXPECT_EQ(CountsOf("host_test_half.dll").calls, 0);
  EXPECT_EQ(CountsOf("host_test_half.dll").wideCalls, 0);
  // A text that fits goes to its 8-bit road.
  Select("[café]", 1, 5);
  CapsChord(static_cast<WORD>(VK_F3 + half));
  EXPECT_TRUE(editor.WaitForText("[H> café]")) << editor.Text();
  EXPECT_EQ(CountsOf("host_test_half.dll").wideCalls, 0);
}

TEST_F(HostWideTest, APluginWithTheUnicodePairGetsEveryTextWhole) {
  const int index = IndexOf("host_test_wide.dll");
  ASSERT_GE(index, 0);
  ASSERT_LT(index, static_cast<int>(host::SLOT_COUNT));
  long calls = 0;
  for (const std::wstring& text : UNICODE_TEXTS) {
    SCOPED_TRACE(testing::PrintToString(text.size()) + " units, text " + std::to_string(&text - UNICODE_TEXTS));
    SelectWide(text);
    CapsChord(static_cast<WORD>(VK_F3 + index));
    EXPECT_TRUE(WaitForWideText(L"[" + WideEchoed(text) + L"]")) << "Caps+F" << 3 + index << ": " << editor.Text();
    ++calls;

    SelectWide(text);
    {
      MenuDriver driver(app, {static_cast<WORD>('1' + index)});
      CapsChord('E');
      EXPECT_TRUE(WaitForWideText(L"[" + WideEchoed(text) + L"]")) << "Caps+E: " << editor.Text();
      EXPECT_TRUE(driver.typed());
    }
    PumpUntil([&] { return !app.menuOpen(); });
    ++calls;
  }
  // The clipboard as another program left it.
  const std::wstring clip = L"\u65e5\u672c\u8a9e \U0001F600";
  ASSERT_TRUE(SetWideClipboard(clip));
  SelectWide(L"x");
  {
    MenuDriver driver(app, {static_cast<WORD>('1' + index)});
    CapsChord(VK_SPACE);
    EXPECT_TRUE(WaitForWideText(L"[" + WideEchoed(clip) + L"]")) << "Caps+Space: " << editor.Text();
  }
  ++calls;
  // The 8-bit echo beside it is still refused such a text from the menu.
  const int narrow = IndexOf("host_test_echo.dll");
  ASSERT_GE(narrow, 0);
  ASSERT_TRUE(SetWideClipboard(clip));
  SelectWide(L"kept");
  {
    MenuDriver driver(app, {static_cast<WORD>('1' + narrow)}, {});
    CapsChord(VK_SPACE);
    EXPECT_TRUE(PumpUntil([&] { return Logged("Caps+Space: the text holds characters"); }));
  }
  PumpUntil([&] { return !app.menuOpen(); });
  EXPECT_EQ(CountsOf("host_test_echo.dll").calls, 0);
  const BlockCounts v = CountsOf("host_test_wide.dll");
  EXPECT_EQ(v.wideCalls, calls) << "Unicode calls";
  EXPECT_EQ(v.calls, 0) << "8-bit calls";
  EXPECT_EQ(v.freed, calls) << "blocks given back";
  EXPECT_EQ(v.live, 0) << "blocks still out";
  EXPECT_EQ(v.foreign, 0) << "foreign blocks";
}

// The host on the folder of plug-ins that fail.
class HostFailureTest : public HostTest {
 protected:
  std::string PluginFolder() const override { return failFolder; }
  // The history on, as for every user: its feed reads each change of the
  // clipboard beside the commands that fail.
  std::string HistoryPath() const override { return TempFolder("corvella-host-history") + host::HISTORY_FILE_NAME; }
  bool StatusSays(const std::string& part) const { return app.status().find(part) != std::string::npos; }
};

// A plug-in that crashes as its title is read is skipped, and said so; the
// others are listed and their runners run, one each.
TEST_F(HostFailureTest, APluginThatCrashesInGetTitleIsSkipped) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < app.plugins().size(); ++i) files.push_back(app.plugins()[i].name.file);
  EXPECT_EQ(files, (std::vector<std::string>{"host_test_crash.dll", "host_test_echo.dll", "host_test_hang.dll",
                                             "host_test_huge.dll", "host_test_null.dll"}));
  EXPECT_TRUE(Logged("Skipped host_test_bad_title.dll: it crashed while it was loaded"));
  for (std::size_t i = 0; i < app.plugins().size(); ++i) {
    SCOPED_TRACE(files[i]);
    const HANDLE runner = app.plugins().RunnerProcess(i);
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(WaitForSingleObject(runner, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "its runner has ended";
  }
}

// A plug-in that crashes, or answers more than the host takes, costs only
// its runner: the cut selection goes back as it was, the user's clipboard
// comes back, the status line and the log say which plug-in failed and how,
// and the next command works. A crashed runner is started again for the
// next call, which crashes again; the one with the huge answer lives on and
// has had every block back.
TEST_F(HostFailureTest, APluginThatCrashesOrAnswersTooMuchCostsOnlyItsRunner) {
  const struct {
    const char* dll;
    const char* said;
  } rows[] = {
      {"host_test_crash.dll", "Plug-in \"Crash (test)\" crashed; the cut text is put back"},
      {"host_test_huge.dll",
       "Plug-in \"Huge answer (test)\" gave an answer that cannot be read: it is longer than 64 MiB; the cut text is "
       "put back"},
  };
  const int echo = IndexOf("host_test_echo.dll");
  ASSERT_GE(echo, 0);
  for (int round = 0; round < 2; ++round)
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.dll) + " round " + std::to_string(round + 1));
      const int index = IndexOf(row.dll);
      ASSERT_GE(index, 0);
      ASSERT_TRUE(SetClipboard("the user's clipboard"));
      Select("[keep this]", 1, 10);
      CapsChord(static_cast<WORD>(VK_F3 + index));
      EXPECT_TRUE(PumpUntil([&] { return StatusSays(row.said); }, 5000)) << app.status();
      EXPECT_TRUE(Logged(row.said));
      EXPECT_TRUE(editor.WaitForText("[keep this]")) << editor.Text();
      EXPECT_TRUE(PumpUntil([] { return ClipboardText() == "the user's clipboard"; })) << ClipboardText();
      // The host goes on: the next plug-in command works.
      Select("[after]", 1, 6);
      CapsChord(static_cast<WORD>(VK_F3 + echo));
      EXPECT_TRUE(editor.WaitForText("[> after]")) << editor.Text();
    }
  const BlockCounts huge = CountsOf("host_test_huge.dll");
  EXPECT_EQ(huge.calls, 2);
  EXPECT_EQ(huge.freed, 2);
  EXPECT_EQ(huge.live, 0);
  // Only the crash's runner was new for its second call.
  EXPECT_EQ(CountsOf("host_test_crash.dll").calls, 1);
  EXPECT_EQ(CountsOf("host_test_echo.dll").calls, 4);
  app.Stop();
  // Unloaded by its runner, once every block had gone back.
  for (const char* dll : {"host_test_huge.dll", "host_test_echo.dll"}) {
    SCOPED_TRACE(dll);
    BlockCounts c;
    EXPECT_TRUE(PumpUntil([&] { return (c = CountsOf(dll)).unloaded == 1; }, 5000));
    EXPECT_EQ(c.freed, c.calls);
    EXPECT_EQ(c.live, 0);
    EXPECT_EQ(c.foreign, 0);
  }
}

// From the menu of Caps+Space nothing was cut: a plug-in that fails leaves
// the selection and the clipboard alone, and the menu's next choice works.
TEST_F(HostFailureTest, APluginThatFailsFromTheMenuChangesNothing) {
  const int crash = IndexOf("host_test_crash.dll"), echo = IndexOf("host_test_echo.dll");
  ASSERT_GE(crash, 0);
  ASSERT_GE(echo, 0);
  ASSERT_TRUE(SetClipboard("from the clipboard"));
  Select("[selected]", 1, 9);
  {
    MenuDriver driver(app, {static_cast<WORD>('1' + crash)});
    CapsChord(VK_SPACE);
    EXPECT_TRUE(PumpUntil([&] { return StatusSays("Plug-in \"Crash (test)\" crashed; nothing was pasted"); }, 5000))
        << app.status();
    EXPECT_TRUE(driver.typed());
  }
  // The call is over and nothing was pasted: nothing more will come.
  EXPECT_EQ(editor.Text(), "[selected]");
  EXPECT_EQ(ClipboardText(), "from the clipboard");
  {
    MenuDriver driver(app, {static_cast<WORD>('1' + echo)});
    CapsChord(VK_SPACE);
    EXPECT_TRUE(editor.WaitForText("[> from the clipboard]")) << editor.Text();
  }
}

// Presses Escape once the host says that a plug-in is working. The host
// waits for the call on this thread, in a message loop of its own: only a
// timer gets the test back in there.
class EscapeWhenWorking {
 public:
  explicit EscapeWhenWorking(const host::HostApp& app) : app_(app) {
    current_ = this;
    timer_ = SetTimer(nullptr, 0, 20, &EscapeWhenWorking::Tick);
  }
  ~EscapeWhenWorking() {
    KillTimer(nullptr, timer_);
    current_ = nullptr;
  }
  bool pressed() const { return pressed_; }
  const std::string& statusSeen() const { return statusSeen_; }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    EscapeWhenWorking* self = current_;
    if (!self || self->pressed_ || self->app_.status().find("is working") == std::string::npos) return;
    self->statusSeen_ = self->app_.status();
    self->pressed_ = true;
    InjectTap(VK_ESCAPE);
  }
  static EscapeWhenWorking* current_;
  const host::HostApp& app_;
  UINT_PTR timer_ = 0;
  bool pressed_ = false;
  std::string statusSeen_;
};
EscapeWhenWorking* EscapeWhenWorking::current_ = nullptr;

// A plug-in chosen from the menu that hangs: after a second the status line
// says it is working, Escape gives it up, nothing is pasted, the clipboard
// is as it was, and the next choice from the menu works.
TEST_F(HostFailureTest, AHungPluginFromTheMenuIsGivenUpWithEscape) {
  const int hang = IndexOf("host_test_hang.dll"), echo = IndexOf("host_test_echo.dll");
  ASSERT_GE(hang, 0);
  ASSERT_GE(echo, 0);
  ASSERT_TRUE(SetClipboard("from the clipboard"));
  Select("[selected]", 1, 9);
  {
    EscapeWhenWorking escape(app);
    MenuDriver driver(app, {static_cast<WORD>('1' + hang)});
    CapsChord(VK_SPACE);
    EXPECT_TRUE(PumpUntil([&] { return StatusSays("Plug-in \"Hang (test)\" did not answer; its call was given up; "
                                                  "nothing was pasted"); }, 8000))
        << app.status();
    EXPECT_TRUE(escape.pressed());
    EXPECT_EQ(escape.statusSeen(), "Plug-in \"Hang (test)\" is working (Escape gives it up)");
  }
  EXPECT_EQ(editor.Text(), "[selected]");
  EXPECT_EQ(ClipboardText(), "from the clipboard");
  EXPECT_EQ(CountsOf("host_test_hang.dll").calls, 1);
  {
    MenuDriver driver(app, {static_cast<WORD>('1' + echo)});
    CapsChord(VK_SPACE);
    EXPECT_TRUE(editor.WaitForText("[> from the clipboard]")) << editor.Text();
  }
}

// The shipped plug-ins take the Unicode road: the SQL formatter lays out a
// script with a Japanese comment in place, a lookup opens the query of a
// text no code page holds and puts the text back.
TEST_F(HostTest, ShippedPluginsTakeTextBeyondTheCodePage) {
  const int sql = IndexOf("CorvellaSqlPlugin.dll");
  const int dict = IndexOf("DictLookup.dll");
  ASSERT_GE(sql, 0);
  ASSERT_GE(dict, 0);
  const std::wstring script = L"SELECT name FROM emp -- \u65e5\u672c\u8a9e\r\nWHERE x='\u03a9\u03bc\u03ad\u03b3\u03b1'";
  SelectWide(script);
  CapsChord(static_cast<WORD>(VK_F3 + sql));
  EXPECT_TRUE(WaitForWideText(L"[select name\r\nfrom emp -- \u65e5\u672c\u8a9e\r\nwhere x = "
                              L"'\u03a9\u03bc\u03ad\u03b3\u03b1']"))
      << editor.Text();

  DeleteFileA(urlLog.c_str());
  const std::wstring words = L"\u03a9\u03bc\u03ad\u03b3\u03b1 \U0001F600";
  SelectWide(words);
  CapsChord(static_cast<WORD>(VK_F3 + dict));
  EXPECT_TRUE(PumpUntil([&] { return Logged("text put back"); }));
  EXPECT_TRUE(WaitForWideText(L"[" + words + L"]")) << editor.Text();
  std::vector<std::string> urls;
  EXPECT_TRUE(PumpUntil([&] { return !(urls = Urls()).empty(); }, 5000));
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_NE(urls[0].find("?search=%CE%A9%CE%BC%CE%AD%CE%B3%CE%B1+%F0%9F%98%80&"), std::string::npos) << urls[0];
}

// A text too long for one URL: the lookup opens the start of it and the host
// (this process) lives on. Up to 5,000 characters as a cut selection, put
// back whole; 100,000 from the clipboard through Caps+Space, since this
// process's own edit control takes seconds over such a text and keeps the
// keyboard hook from being called in time.
TEST_F(HostTest, LongTextsAreLookedUpWithinOneUrl) {
  const int web = IndexOf("WebSearchLookup.dll");
  ASSERT_GE(web, 0);
  const std::string head = "https://www.google.com/search?sourceid=navclient&ie=UTF-8&oe=UTF-8&q=";
  for (const wchar_t* word : {L"lorem", L"\u65e5\u672c\u8a9e"})
    for (size_t units : {700, 5000, 100000}) {
      std::wstring text;
      while (text.size() < units) text += (text.empty() ? L"" : L" ") + std::wstring(word);
      text.resize(units);
      SCOPED_TRACE(std::to_string(units) + (word[0] == L'l' ? " Latin" : " CJK"));
      DeleteFileA(urlLog.c_str());
      if (units <= 5000) {
        SelectWide(text);
        CapsChord(static_cast<WORD>(VK_F3 + web));
        EXPECT_TRUE(WaitForWideText(L"[" + text + L"]")) << "the selection did not come back whole";
      } else {
        ASSERT_TRUE(SetWideClipboard(text));
        Select("[selected]", 1, 9);
        MenuDriver driver(app, {static_cast<WORD>('1' + web)});
        CapsChord(VK_SPACE);
        EXPECT_TRUE(PumpUntil([&] { return Logged("Google Lookup: ran on"); }));
        EXPECT_TRUE(driver.typed());
        EXPECT_TRUE(editor.WaitForText("[selected]")) << editor.Text();
      }
      std::vector<std::string> urls;
      EXPECT_TRUE(PumpUntil([&] { return !(urls = Urls()).empty(); }, 5000));
      EXPECT_EQ(urls.size(), 1u);
      for (const std::string& url : urls) {
        EXPECT_EQ(url.compare(0, head.size(), head), 0) << url;
        EXPECT_LE(url.size(), 900u);
      }
    }
}

TEST_F(HostTest, SqlPluginFormatsACutStatementInPlace) {
  const int index = IndexOf("CorvellaSqlPlugin.dll");
  if (index < 0) GTEST_SKIP() << "CorvellaSqlPlugin.dll is not built yet";
  ASSERT_LT(index, static_cast<int>(host::SLOT_COUNT));
  const std::string sql = "SELECT a,b FROM t WHERE x=1 AND y IN (SELECT y FROM u)";
  // What the plug-in answers on its own, as the host must paste it.
  const wintest::PluginDll plugin = wintest::LoadPluginDll((BIN + "CorvellaSqlPlugin.dll").c_str());
  ASSERT_TRUE(plugin.module && plugin.ProcessBuffer && plugin.FreeBuffer);
  char* direct = plugin.ProcessBuffer(sql.c_str());
  ASSERT_NE(direct, nullptr);
  const std::string formatted = host::ToCrLf(direct);
  plugin.FreeBuffer(direct);
  FreeLibrary(plugin.module);
  ASSERT_NE(formatted, sql);

  Select("[" + sql + "]", 1, 1 + static_cast<int>(sql.size()));
  CapsChord(static_cast<WORD>(VK_F3 + index));
  EXPECT_TRUE(editor.WaitForText("[" + formatted + "]")) << editor.Text();
}

TEST_F(HostTest, SpaceMenuRunsTheChosenPluginOnTheClipboard) {
  // Echo (item 1) answers over the selection; the lookup (item 2) opens its
  // query and leaves the text alone; Escape chooses nothing.
  const struct {
    const char* name;
    std::vector<WORD> keys;
    const char* expected;
    const char* logged;
  } rows[] = {
      {"echo", {'1'}, "[> from the clipboard]", " -> "},
      {"lookup", {'2'}, "[selected]", "Google Lookup: ran on"},
      {"escape", {VK_ESCAPE}, "[selected]", "Caps+Space: nothing chosen"},
  };
  DeleteFileA(urlLog.c_str());
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(SetClipboard("from the clipboard"));
    Select("[selected]", 1, 9);
    MenuDriver driver(app, row.keys);
    CapsChord(VK_SPACE);
    EXPECT_TRUE(PumpUntil([&] { return Logged(row.logged); }));
    EXPECT_TRUE(driver.typed());
    EXPECT_TRUE(editor.WaitForText(row.expected)) << editor.Text();
    EXPECT_FALSE(app.menuOpen());
  }
  std::vector<std::string> urls;
  EXPECT_TRUE(PumpUntil([&] { return !(urls = Urls()).empty(); }, 5000));
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_NE(urls[0].find("search?sourceid=navclient&ie=UTF-8&oe=UTF-8&q=from+the+clipboard"), std::string::npos)
      << urls[0];
}

TEST_F(HostTest, CapsEOffersThePluginsForTheCopiedSelection) {
  Select("<copied>", 1, 7);
  MenuDriver driver(app, {VK_DOWN, VK_RETURN});  // the first item, by arrow keys
  CapsChord('E');
  EXPECT_TRUE(editor.WaitForText("<> copied>")) << editor.Text();
  EXPECT_TRUE(driver.typed());
}

// Without a history archive Caps+F1 is the menu of the nine history texts.
TEST_F(HostTest, HistoryAndBufferMenusPasteTheChosenEntry) {
  for (int k = 0; k < 3; ++k) hook.Write(HISTORY_ID_FIRST + k, "history " + std::to_string(k + 1));
  hook.Write(BUFFER_ID_FIRST + 2, "buffer 3 & more");
  const struct {
    const char* name;
    WORD hotKey;
    bool hidden;  // the host window hidden with Caps+F11 first
    WORD choice;
    const char* pasted;
  } rows[] = {
      {"F1, second entry", VK_F1, false, '2', "history 2"},
      {"F2, the one filled buffer", VK_F2, false, '3', "buffer 3 & more"},
      {"F1 with the window hidden", VK_F1, true, '3', "history 3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.hidden) {
      CapsChord(VK_F11);
      ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(app.window()); }));
      editor.Focus();
    }
    Select("", 0, 0);
    MenuDriver driver(app, {row.choice});
    CapsChord(row.hotKey);
    EXPECT_TRUE(editor.WaitForText(row.pasted)) << editor.Text();
    EXPECT_TRUE(driver.typed());
    EXPECT_EQ(GetFocus(), editor.edit());
    // A host without a history archive shows the nine texts, and says why.
    if (row.hotKey == VK_F1)
      EXPECT_NE(app.status().find("Caps+F1: no history is kept; the nine latest texts instead"), std::string::npos)
          << app.status();
  }
  CapsChord(VK_F11);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(app.window()) != FALSE; }));
  EXPECT_TRUE(Logged("Window hidden"));
  EXPECT_TRUE(Logged("Window shown"));
}

TEST_F(HostTest, EmptyStoresAndClipboardAreToldNotPasted) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  const struct {
    WORD hotKey;
    const char* logged;
  } rows[] = {
      {VK_F1, "Caps+F1: the history entries are empty"},
      {VK_F2, "Caps+F2: the numbered buffers are empty"},
      {VK_SPACE, "Caps+Space: the clipboard holds no text"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.logged);
    Select("untouched", 0, 0);
    MenuDriver driver(app, {VK_ESCAPE});  // the notice is a menu with one grey line
    CapsChord(row.hotKey);
    EXPECT_TRUE(PumpUntil([&] { return Logged(row.logged); }));
    EXPECT_TRUE(PumpUntil([&] { return driver.typed() && !app.menuOpen(); }));
    EXPECT_EQ(editor.Text(), "untouched");
  }
}

TEST_F(HostTest, RefusedAttachIsShownAndNotUndone) {
  app.Stop();
  HostWindow first, second;  // two other hosts hold both attaches
  ASSERT_EQ(hook.ClipInit(first.window()), 1);
  ASSERT_EQ(hook.ClipInit(second.window()), 1);
  ASSERT_TRUE(app.Start(Config()));
  EXPECT_FALSE(app.hotKeysOn());
  EXPECT_NE(app.status().find("two other hosts"), std::string::npos) << app.status();
  EXPECT_EQ(WindowText(GetDlgItem(app.window(), host::ID_STATUS)), app.status());
  EXPECT_EQ(ListCount(host::ID_PLUGINS), static_cast<int>(app.plugins().size()));
  app.Stop();
  // Had the host called ClipTerm for the refused attach, there would be room now.
  EXPECT_EQ(hook.ClipInit(first.window()), 0);
  hook.ClipTerm();
  hook.ClipTerm();
}

TEST_F(HostTest, StopDetachesExactlyOnce) {
  app.Stop();
  // Room for exactly two attaches again: the host's own was undone, once.
  ExpectExactlyTwoAttachesFree();
}

TEST_F(HostTest, TabSizeSettingReachesTheLibrary) {
  const struct {
    long tabSize;
    const char* indented;
  } rows[] = {{3, "   a\r\n   b"}, {-2, "\t\ta\r\n\t\tb"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tabSize);
    app.Stop();
    host::HostApp::Config config = Config();
    config.settings.tabSize = row.tabSize;
    config.settings.hidden = true;
    ASSERT_TRUE(app.Start(config));
    editor.Focus();
    Select("a\r\nb", 0, -1);
    CapsChord(VK_TAB);
    EXPECT_TRUE(editor.WaitForText(row.indented)) << editor.Text();
  }
}

TEST_F(HostTest, MissingHookLibraryLeavesARunningHostThatSaysSo) {
  app.Stop();
  host::HostApp::Config config = Config();
  config.hookPath = folder + "nowhere\\CorvellaHook.dll";
  ASSERT_TRUE(app.Start(config));
  EXPECT_FALSE(app.hotKeysOn());
  EXPECT_NE(app.status().find("could not be loaded"), std::string::npos) << app.status();
  EXPECT_TRUE(IsWindowVisible(app.window()));
  EXPECT_GE(app.plugins().size(), 4u);
}

// The shell tells the host about clicks on its icon with the callback
// message; these are posted here exactly as the shell posts them.
void ClickTray(HWND window, UINT mouseMessage) {
  PostMessageA(window, host::UWM_TRAY, host::TrayIcon::ICON_ID, mouseMessage);
}

TEST_F(HostTest, TrayIconClickShowsAndHidesTheWindow) {
  // The window has the program's own icon, not the system's default.
  const HICON icon = reinterpret_cast<HICON>(GetClassLongPtrA(app.window(), GCLP_HICON));
  EXPECT_NE(icon, nullptr);
  EXPECT_NE(icon, LoadIcon(nullptr, IDI_APPLICATION));
  ASSERT_TRUE(app.trayIconShown());
  EXPECT_TRUE(TrayIconExists(app.window()));
  ASSERT_TRUE(IsWindowVisible(app.window()));
  ClickTray(app.window(), WM_LBUTTONDOWN);
  ClickTray(app.window(), WM_LBUTTONUP);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(app.window()); }));
  ClickTray(app.window(), WM_LBUTTONUP);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(app.window()) && GetForegroundWindow() == app.window(); }));
  // A double click opens the window whether it was shown or hidden: its
  // first click toggles, the double click shows, its last release is part of it.
  for (const bool hiddenBefore : {false, true}) {
    SCOPED_TRACE(hiddenBefore ? "hidden before" : "shown before");
    if (hiddenBefore) {
      ShowWindow(app.window(), SW_HIDE);
      ASSERT_FALSE(IsWindowVisible(app.window()));
    }
    for (UINT mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}) ClickTray(app.window(), mouse);
    // Done once none of the four is still waiting.
    bool through = false;
    PumpUntil([&] {
      MSG msg;
      through = !PeekMessageA(&msg, app.window(), host::UWM_TRAY, host::UWM_TRAY, PM_NOREMOVE);
      return through;
    });
    EXPECT_TRUE(through);
    EXPECT_TRUE(IsWindowVisible(app.window()));
  }
  // Closing hides; the hot keys stay on.
  PostMessageA(app.window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(app.window()); }));
  ASSERT_NE(app.window(), nullptr);
  EXPECT_TRUE(app.hotKeysOn());
  editor.Focus();
  Select("still on", 0, 5);
  CapsChord('Q');
  EXPECT_TRUE(editor.WaitForText("STILL on")) << editor.Text();
}

// Wine's notification area when no desktop panel provides one: a small
// window of its own with the icons in a row.
HWND WineTrayWindow() {
  HWND w = FindWindowA(nullptr, "Wine System Tray");
  return w && IsWindowVisible(w) ? w : nullptr;
}

void ClickAt(POINT at, DWORD down, DWORD up) {
  INPUT input[3] = {};
  for (INPUT& i : input) i.type = INPUT_MOUSE;
  input[0].mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
  input[0].mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
  input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  input[1].mi.dwFlags = down;
  input[2].mi.dwFlags = up;
  SendInput(3, input, sizeof(INPUT));
}

TEST_F(HostTest, AClickOnTheIconInTheShellsNotificationAreaReachesTheHost) {
  HWND tray = WineTrayWindow();
  if (!tray) GTEST_SKIP() << "this desktop shows no notification area of its own";
  // The host's is the only icon: the first place of the row.
  POINT icon = {GetSystemMetrics(SM_CXSMICON) / 2 + 2, GetSystemMetrics(SM_CYSMICON) / 2 + 2};
  ClientToScreen(tray, &icon);
  ASSERT_TRUE(IsWindowVisible(app.window()));
  ClickAt(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowVisible(app.window()); }));
  ClickAt(icon, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(app.window()) != FALSE; }));
  // The right button opens the menu; Escape closes it without a choice.
  MenuDriver driver(app, {VK_ESCAPE});
  ClickAt(icon, MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP);
  EXPECT_TRUE(PumpUntil([&] { return driver.typed() && !app.menuOpen(); }));
  EXPECT_TRUE(IsWindowVisible(app.window()));
}

// The shell's balloon at an icon: a visible balloon tool tip of another process.
std::string ShellBalloonText() {
  for (HWND w = FindWindowExA(nullptr, nullptr, "tooltips_class32", nullptr); w;
       w = FindWindowExA(nullptr, w, "tooltips_class32", nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == GetCurrentProcessId() || !IsWindowVisible(w)) continue;
    if (!(GetWindowLongA(w, GWL_STYLE) & TTS_BALLOON)) continue;
    return RemoteWindowText(w);
  }
  return "";
}

TEST_F(HostTest, TheFirstCloseSaysInABalloonThatTheHostRunsOn) {
  if (!WineTrayWindow()) GTEST_SKIP() << "this desktop shows no notification area of its own";
  PostMessageA(app.window(), WM_CLOSE, 0, 0);
  std::string balloon;
  EXPECT_TRUE(PumpUntil([&] { return !(balloon = ShellBalloonText()).empty(); }, 5000));
  EXPECT_NE(balloon.find("Click this icon to show the window; Exit in its menu ends Corvella."), std::string::npos)
      << balloon;
  EXPECT_TRUE(app.hotKeysOn());
}

TEST_F(HostTest, TaskbarCreatedPutsTheIconBack) {
  ASSERT_TRUE(TrayIconExists(app.window()));
  // A restarted shell knows no icons ...
  NOTIFYICONDATAW data = {};
  data.cbSize = sizeof data;
  data.hWnd = app.window();
  data.uID = host::TrayIcon::ICON_ID;
  ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
  ASSERT_FALSE(TrayIconExists(app.window()));
  // ... and tells every top-level window that it is back.
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  ASSERT_NE(taskbarCreated, 0u);
  PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0);
  EXPECT_TRUE(PumpUntil([&] { return Logged("The notification-area icon is back"); }));
  EXPECT_TRUE(TrayIconExists(app.window()));
}

TEST_F(HostTest, TrayMenuExitEndsTheHostWithOneClipTerm) {
  PostMessageA(app.window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(app.window()); }));
  HWND window = app.window();
  {
    MenuDriver driver(app, {'X'});
    ClickTray(window, WM_RBUTTONUP);
    EXPECT_TRUE(PumpUntil([&] { return app.window() == nullptr; }));
    EXPECT_TRUE(driver.typed());
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(TrayIconExists(window));
  // Room for exactly two attaches again: the host's own was undone, once.
  ExpectExactlyTwoAttachesFree();
}

TEST_F(HostTest, LogOffDetachesAndTakesTheIconDown) {
  HWND window = app.window();
  ASSERT_TRUE(TrayIconExists(window));
  // What Windows sends when the session ends; no WM_DESTROY follows.
  SendMessageA(window, WM_QUERYENDSESSION, 0, 0);
  SendMessageA(window, WM_ENDSESSION, TRUE, 0);
  EXPECT_FALSE(app.hotKeysOn());
  EXPECT_FALSE(TrayIconExists(window));
  HostWindow first, second;
  EXPECT_EQ(hook.ClipInit(first.window()), 1);
  EXPECT_EQ(hook.ClipInit(second.window()), 1);
  hook.ClipTerm();
  hook.ClipTerm();
  // Ending the window afterwards takes nothing twice.
  app.Stop();
  ExpectExactlyTwoAttachesFree();
}

TEST_F(HostTest, StartWithWindowsWritesAndRemovesTheRunEntry) {
  std::string error;
  ASSERT_TRUE(host::SetAutostart(false, error)) << error;
  ASSERT_EQ(RunEntry(), L"(none)");
  const std::wstring expected = L"\"" + host::ProgramPathW() + L"\" --hidden";
  for (const wchar_t* after : {expected.c_str(), L"(none)"}) {
    // The item's check mark says what is in the registry before the click.
    UINT state = 0xFFFFFFFF;
    MenuDriver driver(app, {'W'}, [&](HMENU menu) { state = GetMenuState(menu, host::IDM_AUTOSTART, MF_BYCOMMAND); });
    const bool wasOn = RunEntry() != L"(none)";
    ClickTray(app.window(), WM_RBUTTONUP);
    EXPECT_TRUE(PumpUntil([&] { return RunEntry() == after; })) << "Run entry: " << RunEntry().size();
    EXPECT_TRUE(driver.typed());
    ASSERT_NE(state, 0xFFFFFFFFu) << "no Start with Windows item";
    EXPECT_EQ((state & MF_CHECKED) != 0, wasOn);
    EXPECT_EQ(host::AutostartEnabled(), RunEntry() != L"(none)");
  }
  EXPECT_TRUE(Logged("Starts with Windows"));
  EXPECT_TRUE(Logged("No longer starts with Windows"));
  // Another program's entry under the same name is not this host's.
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, host::AUTOSTART_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  const wchar_t other[] = L"\"C:\\elsewhere\\CorvellaHost.exe\"";
  RegSetValueExW(key, host::AUTOSTART_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other);
  RegCloseKey(key);
  EXPECT_FALSE(host::AutostartEnabled());
  ASSERT_TRUE(host::SetAutostart(false, error)) << error;
}

TEST_F(HostTest, AboutTellsTheVersion) {
  MenuDriver menu(app, {'A'});
  DialogDriver dialog;
  ClickTray(app.window(), WM_RBUTTONUP);
  EXPECT_TRUE(PumpUntil([&] { return dialog.answered(); }));
  EXPECT_EQ(dialog.title(), "About Corvella");
  EXPECT_NE(dialog.text().find(std::string("Corvella ") + CORVELLA_VERSION), std::string::npos) << dialog.text();
  EXPECT_NE(dialog.text().find("MIT"), std::string::npos) << dialog.text();
}

class HostSettingsTest : public HostTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(http && http->set() && https && https->set()) << "cannot register the URL logger";
    dir = TempFolder("corvella-host-settings");
    ini = dir + "CorvellaHost.ini";
    DeleteFileA(ini.c_str());
    ASSERT_TRUE(app.Start(Configured()));
    ASSERT_TRUE(app.hotKeysOn()) << app.status();
  }
  host::HostApp::Config Configured() const {
    host::HostApp::Config config = Config();
    config.iniPath = ini;
    config.programFolder = BIN;
    return config;
  }
  HWND Control(int id) const { return GetDlgItem(app.window(), id); }
  void Enter(int id, const std::string& text) {
    SendMessageA(Control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void Click(int id) { PostMessageA(Control(id), BM_CLICK, 0, 0); }

  std::string dir, ini;
};

TEST_F(HostSettingsTest, TabSizeIsAppliedAtOnceAndSaved) {
  Enter(host::ID_TAB_SIZE, " 4 ");
  Click(host::ID_TAB_SIZE_APPLY);
  ASSERT_TRUE(PumpUntil([&] { return app.settings().tabSize == 4; }));
  EXPECT_EQ(IniValue(ini, "TabSize"), "4");
  EXPECT_EQ(WindowText(Control(host::ID_TAB_SIZE)), "4");
  EXPECT_NE(app.status().find("4 spaces"), std::string::npos) << app.status();
  editor.Focus();
  Select("a\r\nb", 0, -1);
  CapsChord(VK_TAB);
  EXPECT_TRUE(editor.WaitForText("    a\r\n    b")) << editor.Text();
}

TEST_F(HostSettingsTest, BadValuesAreRefusedWithAMessageAndTheOldOnesKept) {
  const std::size_t plugins = app.plugins().size();
  const struct {
    int field, apply;
    const char* typed;
    const char* said;
  } rows[] = {
      {host::ID_TAB_SIZE, host::ID_TAB_SIZE_APPLY, "wide", "The tab size \"wide\" is not a whole number"},
      {host::ID_TAB_SIZE, host::ID_TAB_SIZE_APPLY, "65", "The tab size \"65\" is not a whole number from -16 to 64"},
      {host::ID_TAB_SIZE, host::ID_TAB_SIZE_APPLY, "", "The tab size \"\" is not"},
      {host::ID_FOLDER, host::ID_FOLDER_APPLY, "Z:\\no\\such\\folder", "does not exist"},
      {host::ID_FOLDER, host::ID_FOLDER_APPLY, "CorvellaHost.ini", "is not a folder"},
  };
  WriteFileText(ini, "[Corvella]\r\n");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typed);
    const std::string before = WindowText(Control(row.field));
    Enter(row.field, row.typed);
    DialogDriver dialog;
    Click(row.apply);
    ASSERT_TRUE(PumpUntil([&] { return dialog.answered(); }));
    EXPECT_EQ(dialog.title(), "Corvella");
    EXPECT_NE(dialog.text().find(row.said), std::string::npos) << dialog.text();
    EXPECT_EQ(WindowText(Control(row.field)), before);
  }
  EXPECT_EQ(app.settings().tabSize, -1);
  EXPECT_EQ(app.plugins().size(), plugins);
  EXPECT_EQ(ReadFileText(ini), "[Corvella]\r\n");
}

TEST_F(HostSettingsTest, ASettingThatCannotBeSavedIsUsedAndTheUserTold) {
  app.Stop();
  host::HostApp::Config config = Configured();
  config.iniPath = dir + "no such folder\\CorvellaHost.ini";
  ASSERT_TRUE(app.Start(config));
  Enter(host::ID_TAB_SIZE, "3");
  DialogDriver dialog;
  Click(host::ID_TAB_SIZE_APPLY);
  ASSERT_TRUE(PumpUntil([&] { return dialog.answered(); }));
  EXPECT_NE(dialog.text().find("could not be saved"), std::string::npos) << dialog.text();
  EXPECT_EQ(app.settings().tabSize, 3);
  EXPECT_NE(app.status().find("3 spaces"), std::string::npos) << app.status();
}

TEST_F(HostSettingsTest, PluginFolderIsAppliedAtOnceAndSaved) {
  CreateDirectoryA((dir + "only echo").c_str(), nullptr);
  CopyFileA((BIN + "host_test_echo.dll").c_str(), (dir + "only echo\\host_test_echo.dll").c_str(), FALSE);
  // Relative to the folder of the settings file, as in the file itself.
  Enter(host::ID_FOLDER, "only echo");
  Click(host::ID_FOLDER_APPLY);
  ASSERT_TRUE(PumpUntil([&] { return app.plugins().size() == 1; }));
  EXPECT_EQ(app.plugins()[0].name.file, "host_test_echo.dll");
  EXPECT_EQ(ListCount(host::ID_PLUGINS), 1);
  EXPECT_EQ(IniValue(ini, "PluginFolder"), "only echo");
  // The test plug-ins of the old folder are unloaded.
  EXPECT_EQ(GetModuleHandleA((folder + "host_test_null.dll").c_str()), nullptr);
  const host::Startup again = host::PrepareStartup({"--ini=" + ini});
  EXPECT_EQ(again.config.pluginFolder, dir + "only echo");
}

TEST_F(HostSettingsTest, BrowseChoosesThePluginFolderInTheShellsDialog) {
  CreateDirectoryA((dir + "chosen").c_str(), nullptr);
  CopyFileA((BIN + "host_test_echo.dll").c_str(), (dir + "chosen\\host_test_echo.dll").c_str(), FALSE);
  const std::string chosen = dir + "chosen";
  // The user picks another folder in the tree, then OK once the tree shows
  // it. Now and then Wine's dialog
  // cannot find a folder in another branch of its tree at all (its
  // BFFM_SETSELECTION keeps failing): that dialog is cancelled, which
  // changes nothing, and the user opens it again.
  const std::string before = WindowText(Control(host::ID_FOLDER));
  bool answered = false;
  for (int attempt = 0; attempt < 5 && !answered; ++attempt) {
    DialogDriver dialog(
        [&](HWND w) { SendMessageA(w, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(chosen.c_str())); },
        [](HWND w) {
          HWND tree = FindWindowExA(w, nullptr, WC_TREEVIEWA, nullptr);
          const LRESULT item = tree ? SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) : 0;
          char text[MAX_PATH] = {};
          TVITEMA data = {};
          data.mask = TVIF_TEXT;
          data.hItem = reinterpret_cast<HTREEITEM>(item);
          data.pszText = text;
          data.cchTextMax = sizeof text;
          return item && SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&data)) &&
                 strcmp(text, "chosen") == 0;
        },
        5000);
    Click(host::ID_FOLDER_BROWSE);
    answered = PumpUntil([&] { return dialog.answered(); }, 5000);
    if (!answered) EXPECT_EQ(WindowText(Control(host::ID_FOLDER)), before) << "a cancelled dialog changed the folder";
  }
  ASSERT_TRUE(answered);
  EXPECT_TRUE(PumpUntil([&] { return app.plugins().size() == 1; }, 5000)) << app.plugins().size();
  EXPECT_EQ(WindowText(Control(host::ID_FOLDER)), chosen);
  EXPECT_EQ(IniValue(ini, "PluginFolder"), chosen);
}

TEST_F(HostSettingsTest, StartWithWindowsKeepsASettingsFileOfItsOwn) {
  std::string error;
  ASSERT_TRUE(host::SetAutostart(false, error)) << error;
  MenuDriver driver(app, {'W'});
  ClickTray(app.window(), WM_RBUTTONUP);
  const std::wstring expected = L"\"" + host::ProgramPathW() + L"\" --hidden \"--ini=" +
                                std::wstring(ini.begin(), ini.end()) + L"\"";
  EXPECT_TRUE(PumpUntil([&] { return RunEntry() == expected; })) << RunEntry().size();
  EXPECT_TRUE(host::AutostartEnabled());
  ASSERT_TRUE(host::SetAutostart(false, error)) << error;
}

TEST_F(HostSettingsTest, WindowPlaceIsKeptBetweenRuns) {
  SetWindowPos(app.window(), nullptr, 100, 120, 650, 500, SWP_NOZORDER | SWP_NOACTIVATE);
  app.Stop();
  EXPECT_EQ(IniValue(ini, "Window"), "100,120,650,500");
  const host::Startup startup = host::PrepareStartup({"--ini=" + ini});
  ASSERT_EQ(startup.error, "");
  host::HostApp::Config config = Configured();
  config.settings.window = startup.config.settings.window;
  ASSERT_TRUE(app.Start(config));
  RECT r;
  GetWindowRect(app.window(), &r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 120);
  EXPECT_EQ(r.right - r.left, 650);
  EXPECT_EQ(r.bottom - r.top, 500);
  // A place on no monitor is not taken.
  app.Stop();
  config.settings.window = host::WindowRect{30000, 30000, 650, 500};
  ASSERT_TRUE(app.Start(config));
  GetWindowRect(app.window(), &r);
  EXPECT_LT(r.left, 2000);
  EXPECT_TRUE(Logged("is on no monitor"));
}

TEST_F(HostSettingsTest, OpenSettingsFileHandsTheFileToItsEditor) {
  // The shell's editor for .ini files is the logger here.
  SchemeHandler editorCommand("inifile", "\"" + BIN + "url_logger.exe\" \"%1\"");
  ASSERT_TRUE(editorCommand.set());
  DeleteFileA(urlLog.c_str());
  MenuDriver driver(app, {'F'});
  ClickTray(app.window(), WM_RBUTTONUP);
  std::vector<std::string> opened;
  EXPECT_TRUE(PumpUntil([&] { return !(opened = Urls()).empty(); }, 5000));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], ini);
  // Written first, with what is in use, so that there is something to edit.
  EXPECT_EQ(IniValue(ini, "TabSize"), "-1");
}

TEST_F(HostSettingsTest, LayoutAndFontFollowTheMonitorScale) {
  LOGFONTA before = {}, after = {};
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(Control(host::ID_TAB_SIZE), WM_GETFONT, 0, 0)), sizeof before,
             &before);
  RECT field0;
  GetWindowRect(Control(host::ID_TAB_SIZE_APPLY), &field0);
  const UINT dpi = app.dpi();
  // What Windows sends when the window moves to a monitor at twice the scale.
  RECT suggested = {40, 30, 40 + 1200, 30 + 960};
  SendMessageA(app.window(), WM_DPICHANGED, MAKEWPARAM(dpi * 2, dpi * 2), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(app.dpi(), dpi * 2);
  RECT r;
  GetWindowRect(app.window(), &r);
  EXPECT_EQ(r.left, 40);
  EXPECT_EQ(r.right - r.left, 1200);
  EXPECT_EQ(r.bottom - r.top, 960);
  GetObjectA(reinterpret_cast<HFONT>(SendMessageA(Control(host::ID_TAB_SIZE), WM_GETFONT, 0, 0)), sizeof after,
             &after);
  EXPECT_NEAR(std::abs(after.lfHeight), 2 * std::abs(before.lfHeight), 1);
  RECT field1;
  GetWindowRect(Control(host::ID_TAB_SIZE_APPLY), &field1);
  EXPECT_NEAR(field1.right - field1.left, 2 * (field0.right - field0.left), 1);
  EXPECT_NEAR(field1.bottom - field1.top, 2 * (field0.bottom - field0.top), 1);
}

TEST(HostStartup, SettingsFromIniAndCommandLine) {
  const std::string dir = TempFolder("corvella-host-ini");
  WriteFileText(dir + "good.ini", "[Corvella]\r\nTabSize=-2\r\nPluginFolder=plugins\r\n");
  WriteFileText(dir + "bad.ini", "[Corvella]\r\nTabSize=wide\r\n");
  const struct {
    std::vector<std::string> args;
    long tabSize;
    std::string folder;
    const char* warning;
  } rows[] = {
      {{"--ini=" + dir + "good.ini"}, -2, dir + "plugins", nullptr},
      {{"--ini", dir + "good.ini", "--tab-size=3", "Z:\\elsewhere"}, 3, "Z:\\elsewhere", nullptr},
      {{"--ini=" + dir + "bad.ini"}, -1, BIN, "TabSize \"wide\""},
      {{"--ini=" + dir + "bad.ini", "--plugins=" + dir}, -1, dir, "TabSize"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0]);
    const host::Startup s = host::PrepareStartup(row.args);
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.config.settings.tabSize, row.tabSize);
    EXPECT_EQ(s.config.pluginFolder, row.folder);
    EXPECT_EQ(s.config.hookPath, BIN + "CorvellaHook.dll");
    bool warned = false;
    for (const std::string& line : s.config.startupLog)
      warned |= row.warning && line.find(row.warning) != std::string::npos;
    EXPECT_EQ(warned, row.warning != nullptr);
  }
  EXPECT_NE(host::PrepareStartup({"--ini=" + dir + "missing.ini"}).error.find("does not exist"), std::string::npos);
}

// The shipped program, run as a user runs it.
using HostRun = ProgramRun;

HostRun RunHost(const std::string& arguments,
                const std::function<void(const PROCESS_INFORMATION&)>& whileRunning = {}) {
  return RunProgram("\"" + BIN + "CorvellaHost.exe\" " + arguments, whileRunning);
}

TEST(HostProgram, CarriesItsIconAndAManifestForCommonControls6AndPerMonitorDpi) {
  HMODULE exe = LoadLibraryExA((BIN + "CorvellaHost.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(exe, nullptr);
  HRSRC manifest = FindResourceA(exe, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
  ASSERT_NE(manifest, nullptr);
  const char* text = static_cast<const char*>(LockResource(LoadResource(exe, manifest)));
  const std::string xml(text, SizeofResource(exe, manifest));
  for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"", "<dpiAware",
                           ">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>"})
    EXPECT_NE(xml.find(part), std::string::npos) << part;
  EXPECT_NE(FindResourceA(exe, MAKEINTRESOURCEA(host::IDI_CORVELLA), MAKEINTRESOURCEA(14)), nullptr);  // RT_GROUP_ICON
  FreeLibrary(exe);
}

TEST(HostProgram, TheManifestBringsCommonControls6) {
  // This test program carries the host's manifest: the common controls it
  // gets are the ones the host gets, those of the side-by-side assembly 6.
  HMODULE comctl = LoadLibraryA("comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  char path[MAX_PATH] = {};
  GetModuleFileNameA(comctl, path, sizeof path);
  std::string lower = path;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(lower.find("\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."), std::string::npos)
      << path;
  FreeLibrary(comctl);
}

TEST(HostProgram, TheManifestMakesTheProgramDpiAware) {
  // Without it the system would scale the window's bitmap, blurred, and
  // tell the program 96 DPI on every monitor.
  auto isAware = Export<BOOL(WINAPI*)()>(GetModuleHandleA("user32.dll"), "IsProcessDPIAware");
  ASSERT_NE(isAware, nullptr);
  EXPECT_TRUE(isAware());
}

TEST(HostProgram, HelpAndBadArgumentsGoToTheStandardStreams) {
  const HostRun help = RunHost("--help");
  EXPECT_EQ(help.exitCode, 0u);
  EXPECT_NE(help.out.find("--tab-size=N"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("CorvellaHost.ini"), std::string::npos);

  const HostRun bad = RunHost("--tab-size=wide");
  EXPECT_EQ(bad.exitCode, 2u);
  EXPECT_NE(bad.err.find("CorvellaHost: --tab-size wants a whole number"), std::string::npos) << bad.err;
  EXPECT_EQ(bad.out, "");
}

HWND WaitForHostWindow(DWORD pid) { return WaitForProcessWindow(pid, host::HOST_WINDOW_CLASS); }

// A settings file the host cannot use is refused before anything starts,
// as every bad option is: a line on the standard error stream and exit 2.
TEST(HostProgram, ASettingsFileItCannotUseIsRefusedAtTheStart) {
  const std::string dir = TempFolder("corvella-host-bad-ini");
  CreateDirectoryA((dir + "a folder").c_str(), nullptr);
  WriteFileText(dir + "one.ini", "[Corvella]\r\n");
  WriteFileText(dir + "two.ini", "[Corvella]\r\n");
  const struct {
    const char* name;
    std::string arguments, err;
  } rows[] = {
      {"a folder", "\"--ini=" + dir + "a folder\"",
       "CorvellaHost: the settings file " + dir + "a folder is a folder\n"},
      {"in a folder that is not there", "\"--ini=" + dir + "none\\host.ini\"",
       "CorvellaHost: the settings file " + dir + "none\\host.ini does not exist\n"},
      {"two of them", "\"--ini=" + dir + "one.ini\" \"--ini=" + dir + "two.ini\"",
       "CorvellaHost: more than one settings file given\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const HostRun run = RunHost(row.arguments);
    EXPECT_EQ(run.exitCode, 2u);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.out, "");
  }
}

// A plug-in folder from the settings that is not there, or is a file, is
// said in the status line, and the host runs on with no plug-ins.
TEST(HostProgram, APluginFolderThatCannotBeUsedIsSaidInTheStatusLine) {
  const std::string dir = TempFolder("corvella-host-bad-folder");
  WriteFileText(dir + "a file", "not a folder");
  const struct {
    const char* folder;
    const char* said;
  } rows[] = {{"missing", "does not exist"}, {"a file", "is not a folder"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.folder);
    WriteFileText(dir + "host.ini", std::string("[Corvella]\r\nPluginFolder=") + row.folder + "\r\n");
    std::string status;
    int plugins = -1;
    const HostRun run = RunHost("\"--ini=" + dir + "host.ini\"", [&](const PROCESS_INFORMATION& pi) {
      HWND window = WaitForHostWindow(pi.dwProcessId);
      if (!window) return;
      status = RemoteWindowText(GetDlgItem(window, host::ID_STATUS));
      plugins = static_cast<int>(SendMessageA(GetDlgItem(window, host::ID_PLUGINS), LB_GETCOUNT, 0, 0));
      PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
    });
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(status.find("Hot keys on"), std::string::npos) << status;
    EXPECT_NE(status.find("The plug-in folder " + dir + row.folder + " " + row.said + "."), std::string::npos)
        << status;
    EXPECT_EQ(plugins, 0);
  }
}

TEST(HostProgram, RunsWithItsIniSettingsClosesToTheTrayAndEndsByExit) {
  const std::string dir = TempFolder("corvella-host-program");
  CreateDirectoryA((dir + "only echo").c_str(), nullptr);
  CopyFileA((BIN + "host_test_echo.dll").c_str(), (dir + "only echo\\host_test_echo.dll").c_str(), FALSE);
  WriteFileText(dir + "host.ini", "[Corvella]\r\nTabSize=4\r\nPluginFolder=only echo\r\n");
  std::string status, plugin;
  int plugins = -1;
  bool hiddenButRunning = false;
  const HostRun run = RunHost("\"--ini=" + dir + "host.ini\"", [&](const PROCESS_INFORMATION& pi) {
    HWND window = WaitForHostWindow(pi.dwProcessId);
    if (!window) return;
    char text[512] = {};
    status = RemoteWindowText(GetDlgItem(window, host::ID_STATUS));
    HWND list = GetDlgItem(window, host::ID_PLUGINS);
    plugins = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    // Wine hands a list box's text to another process as UTF-16 whichever
    // message was sent: ask for that.
    wchar_t wide[512] = {};
    if (plugins > 0 && SendMessageW(list, LB_GETTEXTLEN, 0, 0) < 512) {
      SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(wide));
      WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
      plugin = text;
    }
    PostMessageA(window, WM_CLOSE, 0, 0);
    hiddenButRunning = PumpUntil([&] { return !IsWindowVisible(window); }) &&
                       WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT;
    // What the icon menu's Exit sends.
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(hiddenButRunning);
  EXPECT_NE(status.find("Hot keys on"), std::string::npos) << status;
  EXPECT_NE(status.find("4 spaces"), std::string::npos) << status;
  EXPECT_EQ(plugins, 1);
  EXPECT_NE(plugin.find("Echo lines (test)"), std::string::npos) << plugin;
  // Where the window was, for the next start.
  host::WindowRect place;
  EXPECT_TRUE(host::ParseWindowRect(IniValue(dir + "host.ini", "Window"), place))
      << IniValue(dir + "host.ini", "Window");
}

// The runners that process `parent` started and that still run.
int RunnersOf(DWORD parent) {
  int n = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
    if (entry.th32ParentProcessID == parent && _stricmp(entry.szExeFile, "CorvellaPluginRunner.exe") == 0) ++n;
  CloseHandle(snapshot);
  return n;
}

// The shipped host with a plug-in that hangs, and this process's editor as
// the user's application: while the call hangs, the host's window answers,
// says that the plug-in is working, and the library's hot keys go on working;
// Escape gives the call up (its runner ended) and puts the cut text back; the
// next call works; and --exit ends the host in the middle of a hung call,
// its runners with it.
TEST(HostProgram, AHungPluginIsGivenUpWithEscapeAndExitEndsTheHostDuringIt) {
  const std::string dir = TempFolder("corvella-host-hang");
  CreateDirectoryA((dir + "plugins").c_str(), nullptr);
  for (const char* file : {"host_test_echo.dll", "host_test_hang.dll"})
    CopyFileA((BIN + file).c_str(), (dir + "plugins\\" + file).c_str(), FALSE);
  WriteFileText(dir + "host.ini", "[Corvella]\r\nPluginFolder=plugins\r\n");
  Editor editor;
  const std::string working = "Plug-in \"Hang (test)\" is working (Escape gives it up)";
  std::string status;
  bool answered = false, exited = false;
  int runnersBefore = -1, runnersGivenUp = -1, runnersAgain = -1, runnersAfter = -1;
  ProgramRun exit;
  const HostRun run = RunHost("--hidden \"--ini=" + dir + "host.ini\"", [&](const PROCESS_INFORMATION& pi) {
    HWND window = WaitForProcessWindow(pi.dwProcessId, host::HOST_WINDOW_CLASS, 10000, true);
    ASSERT_NE(window, nullptr);
    // Its controls come a moment after its window.
    const auto says = [&](const std::string& part) {
      return PumpUntil([&] {
        return (status = RemoteWindowText(GetDlgItem(window, host::ID_STATUS))).find(part) != std::string::npos;
      }, 8000);
    };
    ASSERT_TRUE(says("Hot keys on")) << status;
    runnersBefore = RunnersOf(pi.dwProcessId);
    editor.SetText("[wait for me]");
    ASSERT_TRUE(FocusAndSettle(GetAncestor(editor.edit(), GA_ROOT), editor.edit()));
    editor.Select(1, 12);
    CapsChord(VK_F4);  // Echo lines is F3, Hang F4
    EXPECT_TRUE(says(working)) << status;
    DWORD_PTR ignored = 0;
    answered = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &ignored) != 0;
    // The library's own command, run by the host's thread, meanwhile.
    editor.SetText("[]abc");
    editor.Select(2, 5);
    CapsChord('Q');
    EXPECT_TRUE(editor.WaitForText("[]ABC")) << editor.Text();
    // Escape gives the call up; the cut text goes back where the caret is.
    editor.Select(1, 1);
    InjectTap(VK_ESCAPE);
    EXPECT_TRUE(says("Plug-in \"Hang (test)\" did not answer; its call was given up; the cut text is put back"))
        << status;
    EXPECT_TRUE(editor.WaitForText("[wait for me]ABC")) << editor.Text();
    PumpUntil([&] { return (runnersGivenUp = RunnersOf(pi.dwProcessId)) == 1; }, 5000);
    editor.Select(13, 16);
    CapsChord(VK_F3);
    EXPECT_TRUE(editor.WaitForText("[wait for me]> ABC")) << editor.Text();

    // Hung again, in a runner started for this call, and ended from outside.
    editor.Select(1, 12);
    CapsChord(VK_F4);
    EXPECT_TRUE(says(working)) << status;
    runnersAgain = RunnersOf(pi.dwProcessId);
    exit = RunHost("--exit");
    exited = WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0;
    PumpUntil([&] { return (runnersAfter = RunnersOf(pi.dwProcessId)) == 0; }, 5000);
  });
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(answered) << "the host's window did not answer during the call";
  EXPECT_EQ(runnersBefore, 2) << "one runner per plug-in";
  EXPECT_EQ(runnersGivenUp, 1) << "the runner of the call given up was not ended";
  EXPECT_EQ(runnersAgain, 2) << "no new runner for the next call";
  EXPECT_EQ(exit.exitCode, 0u) << exit.err;
  EXPECT_TRUE(exited);
  EXPECT_EQ(runnersAfter, 0) << "runners outlived the host";
}

// A saved place near the screen's corner opens whole inside the work area
// at its least size, and one on no monitor at the place of a first start.
TEST(HostProgram, ASavedPlaceOpensWhollyInTheWorkAreaOrAtTheDefaultPlace) {
  const std::string dir = TempFolder("corvella-host-place");
  RECT work = {};
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  const auto place = [&](long left, long top) { return host::FormatWindowRect(host::WindowRect{left, top, 100, 100}); };
  const struct {
    const char* name;
    std::string window;  // empty: no Window= key
  } rows[] = {
      {"no saved place", ""},
      {"five pixels inside the bottom-right corner", place(work.right - 5, work.bottom - 5)},
      {"on no monitor", place(work.right + 5000, work.bottom + 5000)},
  };
  RECT first = {};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteFileText(dir + "host.ini", "[Corvella]\r\n" + (row.window.empty() ? "" : "Window=" + row.window + "\r\n"));
    RECT r = {};
    UINT dpi = 0;
    const HostRun run = RunHost("\"--ini=" + dir + "host.ini\"", [&](const PROCESS_INFORMATION& pi) {
      HWND window = WaitForHostWindow(pi.dwProcessId);
      if (!window) return;
      GetWindowRect(window, &r);
      dpi = host::WindowDpi(window);
      PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
    });
    EXPECT_EQ(run.exitCode, 0u);
    ASSERT_NE(dpi, 0u) << "no window";
    if (row.window.empty()) first = r;
    if (&row == &rows[2]) EXPECT_TRUE(EqualRect(&r, &first)) << r.left << "," << r.top;
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    EXPECT_GE(r.right - r.left, host::ScaleForDpi(host::MIN_WINDOW_WIDTH, dpi));
    EXPECT_GE(r.bottom - r.top, host::ScaleForDpi(host::MIN_WINDOW_HEIGHT, dpi));
  }
}

// The keyboard focus of the thread that owns `window`, in any process.
HWND FocusOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) ? info.hwndFocus : nullptr;
}

TEST(HostProgram, SettingsFieldsTakeTabAndEnterFromTheKeyboard) {
  const std::string dir = TempFolder("corvella-host-keys");
  WriteFileText(dir + "host.ini", "[Corvella]\r\n");
  std::string status, saved;
  HWND focusAtStart = nullptr, focusAfterTabs = nullptr, tabField = nullptr, folderField = nullptr;
  const HostRun run = RunHost("\"--ini=" + dir + "host.ini\"", [&](const PROCESS_INFORMATION& pi) {
    HWND window = WaitForHostWindow(pi.dwProcessId);
    if (!window) return;
    tabField = GetDlgItem(window, host::ID_TAB_SIZE);
    folderField = GetDlgItem(window, host::ID_FOLDER);
    SetForegroundWindow(window);
    PumpUntil([&] { return (focusAtStart = FocusOf(window)) == tabField; });
    // A user's keys: replace the field's text, Enter.
    SendMessageA(tabField, EM_SETSEL, 0, -1);
    InjectTap('5');
    InjectTap(VK_RETURN);
    PumpUntil([&] {
      return (status = RemoteWindowText(GetDlgItem(window, host::ID_STATUS))).find("5 spaces") != std::string::npos;
    });
    saved = IniValue(dir + "host.ini", "TabSize");
    InjectTap(VK_TAB);
    InjectTap(VK_TAB);
    PumpUntil([&] { return (focusAfterTabs = FocusOf(window)) == folderField; });
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(focusAtStart, tabField);
  EXPECT_NE(status.find("5 spaces"), std::string::npos) << status;
  EXPECT_EQ(saved, "5");
  EXPECT_EQ(focusAfterTabs, folderField);
}

constexpr char CLAIM_EVENT_VARIABLE[] = "CORVELLA_TEST_CLAIM_EVENT";

// Not a test of its own: the first host of the test below, in a process of
// its own. It claims the host's place, says so and waits to be ended, never
// showing a window.
TEST(HostProgram, DISABLED_ClaimsThePlaceAndShowsNoWindow) {
  char name[128] = {};
  if (!GetEnvironmentVariableA(CLAIM_EVENT_VARIABLE, name, sizeof name)) GTEST_SKIP() << "run by the test below";
  host::SingleInstance first;
  ASSERT_TRUE(first.Claim());
  HANDLE claimed = OpenEventA(EVENT_MODIFY_STATE, FALSE, name);
  ASSERT_NE(claimed, nullptr);
  SetEvent(claimed);
  CloseHandle(claimed);
  WaitForSingleObject(GetCurrentProcess(), INFINITE);
}

TEST(HostProgram, ASecondStartThatCannotReachTheFirstSaysSoAndFails) {
  // A first host that claimed its place and ended before it had a window;
  // the place stays taken while anyone holds it, here this test.
  const std::string event = "CorvellaTest.Claimed." + std::to_string(GetCurrentProcessId());
  HANDLE claimed = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
  ASSERT_NE(claimed, nullptr);
  SetEnvironmentVariableA(CLAIM_EVENT_VARIABLE, event.c_str());
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string command = std::string("\"") + self +
                        "\" --gtest_also_run_disabled_tests --gtest_filter=HostProgram.DISABLED_ClaimsThePlaceAndShowsNoWindow";
  // Its own test report would mix with this one's.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION first = {};
  const bool started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &first) != FALSE;
  CloseHandle(nul);
  SetEnvironmentVariableA(CLAIM_EVENT_VARIABLE, nullptr);
  ASSERT_TRUE(started);
  const HANDLE both[] = {claimed, first.hProcess};
  const DWORD woke = WaitForMultipleObjects(2, both, FALSE, 10000);
  host::SingleInstance holder;
  const bool taken = woke == WAIT_OBJECT_0 && !holder.Claim();
  TerminateProcess(first.hProcess, 0);
  WaitForSingleObject(first.hProcess, 10000);
  CloseHandle(first.hThread);
  CloseHandle(first.hProcess);
  CloseHandle(claimed);
  ASSERT_TRUE(taken) << "the first host did not claim the place";

  const HostRun second = RunHost("");
  EXPECT_EQ(second.exitCode, 1u);
  EXPECT_NE(second.err.find("another CorvellaHost is running but does not answer"), std::string::npos) << second.err;
}

// A second start with another settings file is handed over like any: the
// first host stays, with its own settings, and its status line says which
// file that is; the same file again changes nothing there.
TEST(HostProgram, ASecondStartWithAnotherSettingsFileIsToldWhichStays) {
  const std::string dir = TempFolder("corvella-host-second-ini");
  WriteFileText(dir + "first.ini", "[Corvella]\r\nTabSize=3\r\n");
  WriteFileText(dir + "second.ini", "[Corvella]\r\nTabSize=7\r\n");
  HostRun same, other;
  std::string statusAfterSame, statusAfterOther;
  const HostRun first = RunHost("\"--ini=" + dir + "first.ini\"", [&](const PROCESS_INFORMATION& pi) {
    HWND window = WaitForHostWindow(pi.dwProcessId);
    if (!window) return;
    HWND status = GetDlgItem(window, host::ID_STATUS), log = GetDlgItem(window, host::ID_LOG);
    const LRESULT lines = SendMessageA(log, LB_GETCOUNT, 0, 0);
    same = RunHost("\"--ini=" + dir + "first.ini\"");
    // Its line for the start it took over.
    PumpUntil([&] { return SendMessageA(log, LB_GETCOUNT, 0, 0) > lines; });
    statusAfterSame = RemoteWindowText(status);
    other = RunHost("\"--ini=" + dir + "second.ini\"");
    PumpUntil([&] { return (statusAfterOther = RemoteWindowText(status)).find("second.ini") != std::string::npos; });
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(first.exitCode, 0u);
  EXPECT_EQ(same.exitCode, 0u);
  EXPECT_EQ(other.exitCode, 0u);
  EXPECT_EQ(other.err, "");
  EXPECT_NE(statusAfterSame.find("3 spaces"), std::string::npos) << statusAfterSame;
  EXPECT_EQ(statusAfterOther, "Started again with the settings file " + dir +
                                  "second.ini, which is not used: this host runs on with " + dir + "first.ini.");
  EXPECT_EQ(IniValue(dir + "second.ini", "TabSize"), "7");
}

TEST(HostProgram, ASecondStartBringsTheFirstForwardAndEnds) {
  HostRun second, help, version;
  bool shownAgain = false, hiddenBeforeSecond = false, helpLeftItAlone = false;
  const HostRun first = RunHost("", [&](const PROCESS_INFORMATION& pi) {
    HWND window = WaitForHostWindow(pi.dwProcessId);
    if (!window) return;
    PostMessageA(window, WM_CLOSE, 0, 0);
    hiddenBeforeSecond = PumpUntil([&] { return !IsWindowVisible(window); });
    // Neither prints nor exits touch the running one.
    help = RunHost("--help");
    version = RunHost("--version");
    helpLeftItAlone = !IsWindowVisible(window);
    second = RunHost("");
    shownAgain = PumpUntil([&] { return IsWindowVisible(window) != FALSE; });
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(first.exitCode, 0u);
  EXPECT_TRUE(hiddenBeforeSecond);
  EXPECT_EQ(second.exitCode, 0u);
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(shownAgain);
  EXPECT_EQ(help.exitCode, 0u);
  EXPECT_NE(help.out.find("--tab-size=N"), std::string::npos) << help.out;
  EXPECT_EQ(version.exitCode, 0u);
  EXPECT_EQ(version.out, std::string("CorvellaHost ") + CORVELLA_VERSION + "\n");
  EXPECT_TRUE(helpLeftItAlone);
}

}  // namespace
