// The reference host on the real platform: its window in this process with
// the shipped hot-key library and plug-ins (copied into a folder of their
// own with test plug-ins and a DLL that is none), a real edit control as the
// user's application, real injected key presses, and its popup menus chosen
// with keys as a user chooses them. The shipped program itself is run for
// its command line and INI file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/win32/host_app.h"
#include "host/win32/startup.h"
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

// Caps Lock held, `vk` tapped, Caps Lock released, all with SendInput: Wine
// cannot swallow a Caps Lock that comes from the X keyboard.
void CapsChord(WORD vk) {
  InjectKey(VK_CAPITAL, false);
  InjectTap(vk);
  InjectKey(VK_CAPITAL, true);
}

bool MenuWindowVisible() {
  for (HWND w = FindWindowExA(nullptr, nullptr, "#32768", nullptr); w; w = FindWindowExA(nullptr, w, "#32768", nullptr))
    if (IsWindowVisible(w)) return true;
  return false;
}

// Answers the next popup menu of `app` with keys, as a user would. The host
// runs TrackPopupMenu on this thread, in a message loop of its own; only a
// timer gets this test back in there. It types once the menu is on screen.
class MenuDriver {
 public:
  MenuDriver(const host::HostApp& app, std::vector<WORD> keys) : app_(app), keys_(std::move(keys)) {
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
    if (!MenuWindowVisible()) return;
    self->typed_ = true;
    self->typedAt_ = GetTickCount();
    for (WORD vk : self->keys_) InjectTap(vk);
  }

  static MenuDriver* current_;
  const host::HostApp& app_;
  std::vector<WORD> keys_;
  UINT_PTR timer_ = 0;
  bool typed_ = false;
  DWORD typedAt_ = 0;
};
MenuDriver* MenuDriver::current_ = nullptr;

using Editor = EditApp;

struct BlockCounts {
  long calls = -1, freed = -1, live = -1, foreign = -1;
};

// The books of a test plug-in as the host has it loaded.
BlockCounts CountsOf(const std::string& dll) {
  BlockCounts c;
  HMODULE module = GetModuleHandleA(dll.c_str());
  auto counts = module ? reinterpret_cast<void (*)(long*)>(
                             reinterpret_cast<void (*)()>(GetProcAddress(module, "PluginBlockCounts")))
                       : nullptr;
  if (counts) {
    long v[4];
    counts(v);
    c = {v[0], v[1], v[2], v[3]};
  }
  return c;
}

class HostTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = TempFolder("corvella-host-plugins");
    const char* const files[] = {"WebSearchLookup.dll", "DictLookup.dll",   "host_test_echo.dll",
                                 "host_test_null.dll",  "CorvellaHook.dll", "host_test_not_plugin.dll",
                                 "CorvellaSqlPlugin.dll"};
    for (const char* file : files) CopyFileA((BIN + file).c_str(), (folder + file).c_str(), FALSE);
    WriteFileText(folder + "readme.txt", "not a DLL");
    urlLog = TempFolder("corvella-host-urls") + "urls.txt";
    SetEnvironmentVariableA("CORVELLA_HOST_URL_LOG", urlLog.c_str());
    const std::string command = "\"" + BIN + "host_url_logger.exe\" \"%1\"";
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
    config.pluginFolder = folder;
    config.quitOnClose = false;
    return config;
  }

  void SetUp() override {
    ASSERT_TRUE(http && http->set() && https && https->set()) << "cannot register the URL logger";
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
  std::vector<std::string> Urls() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileText(urlLog));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  void Select(const std::string& text, int start, int end) {
    editor.SetText(text);
    editor.Select(start, end);
  }

  static std::string folder, urlLog;
  static SchemeHandler *http, *https;
  static host::HookLibrary hook;  // the same module as the host's: its stores, its attach count

  Editor editor;
  host::HostApp app;
};
std::string HostTest::folder, HostTest::urlLog;
SchemeHandler *HostTest::http = nullptr, *HostTest::https = nullptr;
host::HookLibrary HostTest::hook;

TEST_F(HostTest, PluginsAreTheFolderDllsWithTheThreeExportsInTitleOrder) {
  std::vector<std::string> files;
  for (std::size_t i = 0; i < app.plugins().size(); ++i) files.push_back(app.plugins()[i].name.file);
  std::vector<std::string> expected = {"host_test_echo.dll", "WebSearchLookup.dll", "DictLookup.dll",
                                       "host_test_null.dll"};
  if (Exists(folder + "CorvellaSqlPlugin.dll")) expected.push_back("CorvellaSqlPlugin.dll");
  EXPECT_EQ(files, expected);

  EXPECT_TRUE(Logged("Skipped host_test_not_plugin.dll: not a plug-in"));
  EXPECT_EQ(GetModuleHandleA((folder + "host_test_not_plugin.dll").c_str()), nullptr) << "left loaded";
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

  hook.Write(203, std::string(200, 'x'));
  EXPECT_TRUE(PumpUntil([&] { return ListItem(host::ID_HISTORY, 3).size() < 100; }));
  EXPECT_EQ(ListItem(host::ID_HISTORY, 3), "4   " + std::string(87, 'x') + "...");

  // Buffers by both roads: SetBufferData (wParam 0-8) and a hot key (100-108).
  hook.Write(104, "written");
  EXPECT_TRUE(PumpUntil([&] { return ListItem(host::ID_BUFFERS, 4) == "5   written"; }));
  Select("stored", 0, -1);
  CapsChord('J');
  EXPECT_TRUE(PumpUntil([&] { return ListItem(host::ID_BUFFERS, 1) == "2   stored"; }));
  EXPECT_TRUE(Logged("Buffer 5 changed"));
  EXPECT_TRUE(Logged("Buffer 2 changed"));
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
  const BlockCounts echo = CountsOf(folder + "host_test_echo.dll");
  EXPECT_EQ(echo.calls, 1);
  EXPECT_EQ(echo.freed, 1);
  EXPECT_EQ(echo.live, 0);
  EXPECT_EQ(echo.foreign, 0);
  EXPECT_EQ(CountsOf(folder + "host_test_null.dll").calls, 1);
  EXPECT_EQ(CountsOf(folder + "host_test_null.dll").foreign, 0);
}

TEST_F(HostTest, SqlPluginFormatsACutStatementInPlace) {
  const int index = IndexOf("CorvellaSqlPlugin.dll");
  if (index < 0) GTEST_SKIP() << "CorvellaSqlPlugin.dll is not built yet";
  ASSERT_LT(index, static_cast<int>(host::SLOT_COUNT));
  const std::string sql = "SELECT a,b FROM t WHERE x=1 AND y IN (SELECT y FROM u)";
  // What the plug-in answers on its own, as the host must paste it.
  const host::Plugin& plugin = app.plugins()[index];
  char* direct = plugin.ProcessBuffer(sql.c_str());
  ASSERT_NE(direct, nullptr);
  const std::string formatted = host::ToCrLf(direct);
  plugin.FreeBuffer(direct);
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

TEST_F(HostTest, HistoryAndBufferMenusPasteTheChosenEntry) {
  for (int k = 0; k < 3; ++k) hook.Write(200 + k, "history " + std::to_string(k + 1));
  hook.Write(102, "buffer 3 & more");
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
  HostWindow first, second, third;
  EXPECT_EQ(hook.ClipInit(first.window()), 1);
  EXPECT_EQ(hook.ClipInit(second.window()), 1);
  EXPECT_EQ(hook.ClipInit(third.window()), 0);
  hook.ClipTerm();
  hook.ClipTerm();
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
struct HostRun {
  DWORD exitCode = 259;
  std::string out, err;
};

HostRun RunHost(const std::string& arguments,
                const std::function<void(const PROCESS_INFORMATION&)>& whileRunning = {}) {
  HostRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE outRead, outWrite, errRead, errWrite;
  CreatePipe(&outRead, &outWrite, &inherit, 0);
  CreatePipe(&errRead, &errWrite, &inherit, 0);
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = outWrite;
  si.hStdError = errWrite;
  PROCESS_INFORMATION pi = {};
  std::string command = "\"" + BIN + "CorvellaHost.exe\" " + arguments;
  const bool started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi) != FALSE;
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (started) {
    if (whileRunning) whileRunning(pi);
    if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    GetExitCodeProcess(pi.hProcess, &run.exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  const auto drain = [](HANDLE pipe, std::string& text) {
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    CloseHandle(pipe);
  };
  drain(outRead, run.out);
  drain(errRead, run.err);
  return run;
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

TEST(HostProgram, RunsWithItsIniSettingsAndQuitsWhenClosed) {
  const std::string dir = TempFolder("corvella-host-program");
  CreateDirectoryA((dir + "only echo").c_str(), nullptr);
  CopyFileA((BIN + "host_test_echo.dll").c_str(), (dir + "only echo\\host_test_echo.dll").c_str(), FALSE);
  WriteFileText(dir + "host.ini", "[Corvella]\r\nTabSize=4\r\nPluginFolder=only echo\r\n");
  std::string status, plugin;
  int plugins = -1;
  const HostRun run = RunHost("\"--ini=" + dir + "host.ini\"", [&](const PROCESS_INFORMATION& pi) {
    HWND window = nullptr;
    PumpUntil([&] {
      for (HWND w = FindWindowA(host::HOST_WINDOW_CLASS, nullptr); w && !window;
           w = FindWindowExA(nullptr, w, host::HOST_WINDOW_CLASS, nullptr)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == pi.dwProcessId && IsWindowVisible(w)) window = w;
      }
      return window != nullptr;
    }, 10000);
    if (!window) return;
    char text[512] = {};
    // Asked by message: GetWindowText does not ask another process's window.
    SendMessageA(GetDlgItem(window, host::ID_STATUS), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    status = text;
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
  });
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_NE(status.find("Hot keys on"), std::string::npos) << status;
  EXPECT_NE(status.find("4 spaces"), std::string::npos) << status;
  EXPECT_EQ(plugins, 1);
  EXPECT_NE(plugin.find("Echo lines (test)"), std::string::npos) << plugin;
}

}  // namespace
