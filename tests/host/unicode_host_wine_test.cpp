// The shipped host in folders whose names the ANSI code page cannot hold,
// as where the installer puts it for a user whose name is in another
// script: the program, the hot-key library and the plug-ins copied into a
// Cyrillic and Japanese folder, the settings file in another such folder.
// The host must find its library and plug-ins there, read and write its
// settings there, keep its stores beside them, and show every path as it is.
// The folders are made from inside Wine with CreateDirectoryW. Wine gives a
// Windows name the Unix name of the locale's character set, and the C
// locale of the test session has none for these: ctest runs this test
// alone with LC_ALL=C.UTF-8, which changes the Unix names and leaves the
// Windows side (en-US, ANSI code page 1252) as it is.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "contract/hook_contract.h"
#include "host/win32/desktop_shell.h"
#include "host/win32/host_ids.h"
#include "tests/support/host_session.h"
#include "tests/support/program_run.h"
#include "tests/support/text_convert.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;
using textconv::Utf8;

std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\') + 1); }

std::wstring ThisFolder() {
  wchar_t path[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  return Folder(path);
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size();
  CloseHandle(file);
  return ok;
}

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(file, chunk, sizeof chunk, &n, nullptr) && n > 0) bytes.append(chunk, n);
  CloseHandle(file);
  return bytes;
}

std::wstring IniValue(const std::wstring& ini, const wchar_t* key) {
  wchar_t value[1024] = {};
  GetPrivateProfileStringW(L"Corvella", key, L"(none)", value, 1024, ini.c_str());
  return value;
}

// What a host run showed.
struct Seen {
  std::string status;
  std::vector<std::string> plugins, log;
  std::string buffer;  // the first buffer's line
};

Seen Look(HWND window) {
  Seen seen;
  seen.status = RemoteWindowText(GetDlgItem(window, host::ID_STATUS));
  HWND plugins = GetDlgItem(window, host::ID_PLUGINS);
  for (int i = 0, n = static_cast<int>(SendMessageW(plugins, LB_GETCOUNT, 0, 0)); i < n; ++i)
    seen.plugins.push_back(ListItem(plugins, i));
  seen.log = HostLogTail(window, 200);
  seen.buffer = ListItem(GetDlgItem(window, host::ID_BUFFERS), 0);
  return seen;
}

bool Logged(const Seen& seen, const std::string& line) {
  for (const std::string& l : seen.log)
    if (l == line) return true;
  return false;
}

std::string Shown(const Seen& seen) {
  std::string text = "status: " + seen.status + "\n";
  for (const std::string& l : seen.log) text += "  log: " + l + "\n";
  return text;
}

class UnicodeFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    root = std::wstring(temp) + L"corvella-unicode-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    program = root + L"Корвелла 日本\\";
    settings = root + L"設定 Настройки\\";
    plugins = root + L"Плагины 插件 Ω\\";
    // Names that the ANSI code page cannot hold, or the test shows nothing.
    for (const std::wstring& name : {program, settings, plugins}) {
      BOOL lost = FALSE;
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, nullptr, 0, nullptr, &lost);
      ASSERT_TRUE(lost) << Utf8(name) << " fits code page " << GetACP();
    }
    for (const std::wstring& folder : {root, program, settings, plugins})
      ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
          << Utf8(folder) << ": error " << GetLastError();
    const std::wstring bin = ThisFolder();
    for (const wchar_t* file :
         {L"CorvellaHost.exe", L"CorvellaPluginRunner.exe", L"CorvellaHook.dll", L"WebSearchLookup.dll", L"DictLookup.dll",
          L"CorvellaSqlPlugin.dll"})
      ASSERT_TRUE(CopyFileW((bin + file).c_str(), (program + file).c_str(), FALSE)) << Utf8(file);
    ASSERT_TRUE(CopyFileW((bin + L"DictLookup.dll").c_str(), (plugins + L"DictLookup.dll").c_str(), FALSE));
    ini = settings + L"настройки.ini";
    // As a user or an older host left it: 8-bit, ASCII values only.
    ASSERT_TRUE(WriteBytes(ini, "[Corvella]\r\nTabSize=3\r\n"));
  }
  void TearDown() override { QuitHost(); }

  bool FocusEditor() {
    editor.Focus();
    POINT ignored;
    GetCursorPos(&ignored);
    return PumpUntil([&] { return GetForegroundWindow() == GetAncestor(editor.edit(), GA_ROOT); });
  }

  // Runs the copied host with `arguments`, its window hidden so that the
  // editor here keeps the keyboard, calls `act` with its window and what it
  // showed, and ends it by its menu's Exit.
  ProgramRun Run(const std::wstring& arguments, const std::function<void(HWND, const Seen&)>& act) {
    const std::wstring command = L"\"" + program + L"CorvellaHost.exe\" --hidden " + arguments;
    return RunProgram(Utf8(command), [&](const PROCESS_INFORMATION& pi) {
      HWND window = WaitForProcessWindow(pi.dwProcessId, host::HOST_WINDOW_CLASS, 10000, true);
      if (!window) return;
      WaitForInputIdle(pi.hProcess, 10000);
      // Started once the plug-ins are listed and the hot keys are on or off.
      PumpUntil([&] { return RemoteWindowText(GetDlgItem(window, host::ID_STATUS)).find("Hot keys") == 0; });
      act(window, Look(window));
      PostMessageW(window, WM_COMMAND, host::IDM_EXIT, 0);
    });
  }

  std::wstring root, program, settings, plugins, ini;
  EditApp editor;
};

const std::vector<std::string> SHIPPED_PLUGINS = {
    "F3   Google Lookup   (WebSearchLookup.dll)",
    "F4   LEO translate english->german   (DictLookup.dll)",
    "F5   Oracle SQL Formater plugin for Corvella - lays out Oracle SQL, one clause per line   "
    "(CorvellaSqlPlugin.dll)",
};

TEST_F(UnicodeFolders, TheHostFindsReadsAndWritesItsFilesThere) {
  const std::wstring stored = L"Ωμέγα 日本語 😀";
  const std::wstring iniArgument = L"\"--ini=" + ini + L"\"";
  bool bufferShown = false, folderApplied = false;
  const ProgramRun first = Run(iniArgument, [&](HWND window, const Seen& seen) {
    EXPECT_EQ(seen.status.find("Hot keys on"), 0u) << Shown(seen);
    EXPECT_NE(seen.status.find("3 spaces"), std::string::npos) << seen.status;
    EXPECT_EQ(seen.plugins, SHIPPED_PLUGINS);
    EXPECT_TRUE(Logged(seen, "Settings from " + Utf8(ini))) << Shown(seen);
    EXPECT_TRUE(Logged(seen, "Attached to " + Utf8(program) + "CorvellaHook.dll")) << Shown(seen);
    // Stored in buffer 1 by the library the host loaded from its folder.
    SetWindowTextW(editor.edit(), stored.c_str());
    EXPECT_TRUE(FocusEditor());
    editor.SelectAll();
    CapsChord('H');
    bufferShown = PumpUntil([&] { return ListItem(GetDlgItem(window, host::ID_BUFFERS), 0) == "1   " + Utf8(stored); });
    // The plug-in folder changed in the window, to a folder of its own script.
    const std::wstring typed = plugins.substr(0, plugins.size() - 1);
    SendMessageW(GetDlgItem(window, host::ID_FOLDER), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    PostMessageW(GetDlgItem(window, host::ID_FOLDER_APPLY), BM_CLICK, 0, 0);
    folderApplied = PumpUntil([&] {
      HWND list = GetDlgItem(window, host::ID_PLUGINS);
      return SendMessageW(list, LB_GETCOUNT, 0, 0) == 1 &&
             ListItem(list, 0) == "F3   LEO translate english->german   (DictLookup.dll)";
    });
    const Seen after = Look(window);
    EXPECT_TRUE(Logged(after, "Plug-in folder set to " + Utf8(typed))) << Shown(after);
  });
  EXPECT_EQ(first.exitCode, 0u) << first.err;
  EXPECT_TRUE(bufferShown);
  EXPECT_TRUE(folderApplied);

  // The file took the folder's name whole: it is UTF-16 now, the value it
  // had before kept.
  EXPECT_EQ(ReadBytes(ini).substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(IniValue(ini, L"PluginFolder"), plugins.substr(0, plugins.size() - 1));
  EXPECT_EQ(IniValue(ini, L"TabSize"), L"3");
  // The stores beside the settings file, none beside the program.
  EXPECT_TRUE(Exists(settings + L"CorvellaStores.dat"));
  EXPECT_FALSE(Exists(program + L"CorvellaStores.dat"));

  // Started again: the folder from the settings file, the stores from their
  // file; Start with Windows names the program and its settings file whole.
  std::wstring runEntry, runEntryAfter;
  const ProgramRun second = Run(iniArgument, [&](HWND window, const Seen& seen) {
    PostMessageW(window, WM_COMMAND, host::IDM_AUTOSTART, 0);
    PumpUntil([&] { return (runEntry = RunEntryW(host::AUTOSTART_VALUE)) != L"(none)"; });
    PostMessageW(window, WM_COMMAND, host::IDM_AUTOSTART, 0);
    PumpUntil([&] { return (runEntryAfter = RunEntryW(host::AUTOSTART_VALUE)) == L"(none)"; });
    EXPECT_EQ(seen.status.find("Hot keys on"), 0u) << Shown(seen);
    EXPECT_NE(seen.status.find("3 spaces"), std::string::npos) << seen.status;
    EXPECT_EQ(seen.plugins, std::vector<std::string>{"F3   LEO translate english->german   (DictLookup.dll)"});
    EXPECT_EQ(seen.buffer, "1   " + Utf8(stored));
    EXPECT_TRUE(Logged(seen, "History and buffers restored from " + Utf8(settings) + "CorvellaStores.dat (1 store)"))
        << Shown(seen);
  });
  EXPECT_EQ(second.exitCode, 0u) << second.err;
  EXPECT_EQ(runEntry, L"\"" + program + L"CorvellaHost.exe\" --hidden \"--ini=" + ini + L"\"");
  EXPECT_EQ(runEntryAfter, L"(none)");

  // The command line's folder wins over the file's, in any script too.
  const ProgramRun third =
      Run(iniArgument + L" \"--plugins=" + program.substr(0, program.size() - 1) + L"\"", [&](HWND, const Seen& seen) {
        EXPECT_EQ(seen.plugins, SHIPPED_PLUGINS) << Shown(seen);
      });
  EXPECT_EQ(third.exitCode, 0u) << third.err;
}

// A settings file that is not there is said to be missing by its own name,
// on the standard error stream in UTF-8.
TEST_F(UnicodeFolders, AMissingSettingsFileIsNamedAsItIs) {
  const std::wstring missing = settings + L"нет.ini";
  const ProgramRun run = RunProgram(Utf8(L"\"" + program + L"CorvellaHost.exe\" \"--ini=" + missing + L"\""));
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(run.err, "CorvellaHost: the settings file " + Utf8(missing) + " does not exist\n");
}

// A settings file the host makes itself starts as UTF-16LE, so that a value
// in any script survives; one that is UTF-8 with its mark is read as such.
TEST_F(UnicodeFolders, ANewSettingsFileIsUtf16AndAUtf8OneIsRead) {
  const std::wstring fresh = settings + L"новый.ini";
  ASSERT_TRUE(WriteBytes(fresh, "\xEF\xBB\xBF[Corvella]\r\nTabSize=2\r\n"));
  const ProgramRun run = Run(L"\"--ini=" + fresh + L"\"", [&](HWND window, const Seen& seen) {
    EXPECT_NE(seen.status.find("2 spaces"), std::string::npos) << Shown(seen);
    // Removed under it: the next write makes a new file.
    DeleteFileW(fresh.c_str());
    const std::wstring typed = L"..\\Плагины 插件 Ω";
    SendMessageW(GetDlgItem(window, host::ID_FOLDER), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    PostMessageW(GetDlgItem(window, host::ID_FOLDER_APPLY), BM_CLICK, 0, 0);
    PumpUntil([&] { return SendMessageW(GetDlgItem(window, host::ID_PLUGINS), LB_GETCOUNT, 0, 0) == 1; });
  });
  EXPECT_EQ(run.exitCode, 0u) << run.err;
  EXPECT_EQ(ReadBytes(fresh).substr(0, 2), "\xFF\xFE");
  // Relative to the settings file's folder, as typed.
  EXPECT_EQ(IniValue(fresh, L"PluginFolder"), L"..\\Плагины 插件 Ω");
}

}  // namespace
