// The Windows release as a user gets it: the zip unpacked into a fresh Wine
// prefix (by in-fresh-prefix.sh, which names the folder in
// CORVELLA_RELEASE_DIR), its files checked, its programs asked for their
// version, and the host started from there for one Caps+Q through a real
// edit control.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "corvella_version.h"
#include "host/win32/host_ids.h"
#include "tests/support/program_run.h"
#include "tests/support/release_files.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;

using host::HOST_WINDOW_CLASS;
using host::ID_LOG;
using host::ID_PLUGINS;
using host::ID_STATUS;
using host::ID_TAB_SIZE_APPLY;
using host::IDM_EXIT;

std::string ReleaseDir() {
  char dir[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableA("CORVELLA_RELEASE_DIR", dir, sizeof dir);
  return n > 0 && n < sizeof dir ? std::string(dir) + "\\" : std::string();
}

std::string ProductVersion(const std::string& file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
  if (size == 0) return "<none>";
  std::vector<char> info(size);
  if (!GetFileVersionInfoA(file.c_str(), 0, size, info.data())) return "<none>";
  char* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(info.data(), "\\StringFileInfo\\040904E4\\ProductVersion", reinterpret_cast<void**>(&value),
                      &length) ||
      !value)
    return "<none>";
  return value;
}

class ReleaseZip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ReleaseDir();
    ASSERT_FALSE(dir.empty()) << "CORVELLA_RELEASE_DIR names no unpacked release";
  }
  std::string dir;
};

TEST_F(ReleaseZip, HoldsTheProgramsTheDllsAndTheirTexts) {
  const std::string folder = dir.substr(0, dir.size() - 1);
  EXPECT_EQ(folder.substr(folder.find_last_of('\\') + 1), std::string("corvella-") + CORVELLA_VERSION + "-win32");
  EXPECT_EQ(FilesIn(dir), ReleaseFiles());
}

// The texts a Windows user opens: Windows line ends, no file named that is
// not beside them; the README's parts, its hot keys from the repository's
// README and none of the developers' commands; the licence; a notice for
// each component linked in, with its version and licence.
TEST_F(ReleaseZip, TheUsersTextsAreWindowsTextsAboutTheseFiles) {
  EXPECT_EQ(UserTextFindings(dir), "");
  const std::string readme = ReadFileBytes(dir + "README.txt");
  for (const char* part : {"Quick start", "The hot keys", "Settings", "Where its files live", "Installing", "Upgrading",
                           "Removing", "Where to get help"}) {
    SCOPED_TRACE(part);
    EXPECT_NE(readme.find(std::string("\r\n\r\n") + part + "\r\n---"), std::string::npos);
  }
  EXPECT_NE(readme.find("\r\n  Q, Z, A, S      selection to upper case, lower case, inverted case,\r\n"),
            std::string::npos);
  for (const char* developers : {"make run", "make test", "README.md", "](", "```"}) {
    SCOPED_TRACE(developers);
    EXPECT_EQ(readme.find(developers), std::string::npos);
  }
  EXPECT_EQ(ReadFileBytes(dir + "LICENSE.txt").rfind("MIT License\r\n", 0), 0u);

  // Each section: a title between two lines of dashes, then its version,
  // what carries it and its licence.
  const std::string notices = ReadFileBytes(dir + "THIRD-PARTY-NOTICES.txt");
  const std::string rule = "\r\n" + std::string(72, '-') + "\r\n";
  std::vector<std::string> titles;
  for (std::size_t at = notices.find(rule); at != std::string::npos;) {
    const std::size_t title = at + rule.size();
    const std::size_t close = notices.find(rule, title);
    ASSERT_NE(close, std::string::npos) << "a section's title without its closing line";
    titles.push_back(notices.substr(title, close - title));
    const std::size_t body = close + rule.size();
    const std::size_t next = notices.find(rule, body);
    const std::string section = notices.substr(body, next == std::string::npos ? std::string::npos : next - body);
    SCOPED_TRACE(titles.back());
    for (const char* field : {"Version:  ", "Source:   ", "Carried:  ", "Licence:  "})
      EXPECT_NE(("\r\n" + section).find(std::string("\r\n") + field), std::string::npos) << field;
    at = next;
  }
  EXPECT_GE(titles.size(), 3u);
  for (const char* component : {"GCC run-time libraries", "MinGW-w64 run-time", "winpthreads"}) {
    SCOPED_TRACE(component);
    EXPECT_TRUE(std::any_of(titles.begin(), titles.end(),
                            [&](const std::string& t) { return t.rfind(component, 0) == 0; }));
  }
  EXPECT_NE(notices.find("GCC RUNTIME LIBRARY EXCEPTION"), std::string::npos);
}

TEST_F(ReleaseZip, EveryProgramAndDllTellsTheOneVersion) {
  const ProgramRun host = RunProgram("\"" + dir + "CorvellaHost.exe\" --version");
  EXPECT_EQ(host.exitCode, 0u);
  EXPECT_EQ(host.out, std::string("CorvellaHost ") + CORVELLA_VERSION + "\n");
  const ProgramRun tool = RunProgram("\"" + dir + "corvella-sqlfmt.exe\" --version");
  EXPECT_EQ(tool.exitCode, 0u);
  EXPECT_EQ(tool.out, std::string("corvella-sqlfmt ") + CORVELLA_VERSION + "\n");
  for (const char* file : {"CorvellaHost.exe", "CorvellaPluginRunner.exe", "corvella-sqlfmt.exe", "CorvellaHook.dll",
                           "CorvellaSqlPlugin.dll", "WebSearchLookup.dll", "DictLookup.dll"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(ProductVersion(dir + file), CORVELLA_VERSION);
  }
}

// Wine's notepad, the application a user works in: another process than
// the host and than this test, which only types.
class Notepad {
 public:
  Notepad() {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    char command[] = "notepad.exe";
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return;
    WaitForInputIdle(pi.hProcess, 5000);
    process_ = pi.hProcess;
    CloseHandle(pi.hThread);
    PumpUntil([&] {
      window_ = WaitForProcessWindow(pi.dwProcessId, "Notepad", 0);
      edit_ = window_ ? FindWindowExA(window_, nullptr, "Edit", nullptr) : nullptr;
      return edit_ != nullptr;
    }, 10000);
  }
  ~Notepad() {
    if (!process_) return;
    TerminateProcess(process_, 0);
    WaitForSingleObject(process_, 5000);
    CloseHandle(process_);
  }
  HWND edit() const { return edit_; }
  void Focus() {
    SetForegroundWindow(window_);
    PumpUntil([&] { return GetForegroundWindow() == window_; }, 2000);
  }
  std::string Text() const { return RemoteWindowText(edit_); }

 private:
  HANDLE process_ = nullptr;
  HWND window_ = nullptr, edit_ = nullptr;
};

// The current user's Run entry for Corvella, "(none)" when there is none.
std::string RunEntry() { return wintest::RunEntry("Corvella"); }

// The host's log, for a failure's message.
void PrintHostLog(HWND window) {
  // Wine hands a list box's text to another process as UTF-16.
  HWND log = GetDlgItem(window, ID_LOG);
  const int lines = static_cast<int>(SendMessageW(log, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < lines; ++i) {
    wchar_t line[1024] = {};
    if (SendMessageW(log, LB_GETTEXTLEN, i, 0) < 1024) SendMessageW(log, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    printf("  host log: %ls\n", line);
  }
}

TEST_F(ReleaseZip, TheHostFromTheZipUpperCasesASelectionWithCapsQ) {
  std::string status, text, runEntry;
  int plugins = -1;
  const ProgramRun run = RunProgram("\"" + dir + "CorvellaHost.exe\"", [&](const PROCESS_INFORMATION& pi) {
    HWND window = WaitForProcessWindow(pi.dwProcessId, HOST_WINDOW_CLASS);
    if (!window) return;
    status = RemoteWindowText(GetDlgItem(window, ID_STATUS));
    plugins = static_cast<int>(SendMessageA(GetDlgItem(window, ID_PLUGINS), LB_GETCOUNT, 0, 0));
    Notepad notepad;
    if (notepad.edit()) {
      const char start[] = "make this word loud";
      SendMessageA(notepad.edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(start));
      SendMessageA(notepad.edit(), EM_SETSEL, 10, 14);
      notepad.Focus();
      CapsChord('Q');
      PumpUntil([&] { return (text = notepad.Text()) == "make this WORD loud"; }, 5000);
      if (text != "make this WORD loud") PrintHostLog(window);
    }
    // Start with Windows from the menu: the quoted path of the unpacked program.
    PostMessageA(window, WM_COMMAND, host::IDM_AUTOSTART, 0);
    PumpUntil([&] { return (runEntry = RunEntry()) != "(none)"; });
    PostMessageA(window, WM_COMMAND, host::IDM_AUTOSTART, 0);
    PumpUntil([&] { return RunEntry() == "(none)"; });
    PostMessageA(window, WM_COMMAND, IDM_EXIT, 0);
  });
  EXPECT_NE(status.find("Hot keys on"), std::string::npos) << status;
  EXPECT_EQ(plugins, 3);
  EXPECT_EQ(text, "make this WORD loud");
  EXPECT_EQ(runEntry, "\"" + dir + "CorvellaHost.exe\" --hidden");
  EXPECT_EQ(RunEntry(), "(none)");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(run.err, "");
}

// The host's window and one of its buttons, as laid out when it starts.
struct Layout {
  RECT window = {}, button = {};
  bool seen = false;
};

Layout StartAndMeasure(const std::string& folder) {
  // At the default place and size: no window place kept from an earlier run.
  DeleteFileA((folder + "CorvellaHost.ini").c_str());
  const std::string exe = folder + "CorvellaHost.exe";
  Layout layout;
  RunProgram("\"" + exe + "\"", [&](const PROCESS_INFORMATION& pi) {
    HWND window = WaitForProcessWindow(pi.dwProcessId, HOST_WINDOW_CLASS);
    if (!window) return;
    layout.seen =
        GetWindowRect(window, &layout.window) && GetWindowRect(GetDlgItem(window, ID_TAB_SIZE_APPLY), &layout.button);
    PostMessageA(window, WM_COMMAND, IDM_EXIT, 0);
  });
  return layout;
}

// The desktop's scale as the control panel sets it; read by a program when it starts.
bool SetLogPixels(DWORD dpi) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr))
    return false;
  const bool set = !RegSetValueExA(key, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  RegCloseKey(key);
  return set;
}

TEST_F(ReleaseZip, AtTwiceTheScaleTheFieldsAreTwiceAsLargeAndTheWindowFitsTheScreen) {
  const Layout normal = StartAndMeasure(dir);
  ASSERT_TRUE(normal.seen);
  ASSERT_TRUE(SetLogPixels(192));
  const Layout doubled = StartAndMeasure(dir);
  SetLogPixels(96);
  ASSERT_TRUE(doubled.seen);
  const auto height = [](const RECT& r) { return r.bottom - r.top; };
  const auto width = [](const RECT& r) { return r.right - r.left; };
  EXPECT_NEAR(height(doubled.button), 2 * height(normal.button), 1);
  EXPECT_NEAR(width(doubled.button), 2 * width(normal.button), 1);
  EXPECT_LE(doubled.window.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(doubled.window.bottom, GetSystemMetrics(SM_CYSCREEN));
}

}  // namespace
