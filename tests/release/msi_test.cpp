// The Windows installer as a user runs it, in a fresh Wine prefix of its own
// (in-fresh-prefix.sh names the MSI in CORVELLA_MSI and the same files as a
// later version in CORVELLA_UPGRADE_MSI): installed for the current user
// without elevation, the host started from its Start-menu shortcut for one
// Caps+Q, upgraded in place while the host runs, and removed again. The
// tests are one user's story and run in their order, each from where the one
// before left the prefix.
#include <gtest/gtest.h>
#include <windows.h>
#include <msi.h>
#include <msidefs.h>
#include <msiquery.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "corvella_version.h"
#include "host/win32/host_ids.h"
#include "tests/support/host_session.h"
#include "tests/support/program_run.h"
#include "tests/support/release_files.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;
using ::testing::PrintToString;

std::string Env(const char* name) {
  char value[MAX_PATH] = {};
  const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  return n > 0 && n < sizeof value ? value : "";
}

std::string Folder(int csidl) {
  char path[MAX_PATH] = {};
  return SUCCEEDED(SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) ? path : "";
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Where the installer puts the program: the user's own programs folder.
std::string InstallDir() { return Folder(CSIDL_LOCAL_APPDATA) + "\\Programs\\Corvella\\"; }
std::string ShortcutPath() { return Folder(CSIDL_PROGRAMS) + "\\Corvella.lnk"; }
std::string IniFile() { return InstallDir() + "CorvellaHost.ini"; }

// The Run entry that Start with Windows writes for the installed host.
std::string AutostartCommand() { return "\"" + InstallDir() + "CorvellaHost.exe\" --hidden"; }

// The files in the program's folder that the installer did not put there:
// the settings file and whatever else the host writes beside itself.
std::vector<std::string> TheUsersFiles() {
  std::vector<std::string> theirs;
  for (const std::string& file : FilesIn(InstallDir()))
    if (!std::binary_search(ReleaseFiles().begin(), ReleaseFiles().end(), file)) theirs.push_back(file);
  return theirs;
}

// Every name of `part` is in `whole` (both sorted).
bool Includes(const std::vector<std::string>& whole, const std::vector<std::string>& part) {
  return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

std::string IniTabSize() {
  char value[64] = {};
  GetPrivateProfileStringA("Corvella", "TabSize", "", value, sizeof value, IniFile().c_str());
  return value;
}

// msiexec as a user or a script runs it, with a verbose log; the log's
// failing lines go into the failure's message.
struct Msiexec {
  DWORD exitCode = 259;
  std::string failures;
};

Msiexec RunMsiexec(const std::string& arguments, const std::string& logName) {
  Msiexec run;
  const std::string log = Folder(CSIDL_LOCAL_APPDATA) + "\\" + logName;
  std::string command = "msiexec " + arguments + " /l*v \"" + log + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return run;
  if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  GetExitCodeProcess(pi.hProcess, &run.exitCode);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  // The log is UTF-16 or 8-bit, depending on the installer: keep its ASCII.
  std::string text;
  for (char c : ReadFileBytes(log))
    if (c != '\0') text += c;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (line.find("Return value 3") != std::string::npos || line.find("rror") != std::string::npos)
      run.failures += "  " + line + "\n";
    start = end + 1;
  }
  return run;
}

std::string MsiProperty(const std::string& msi, const char* property) {
  MSIHANDLE db = 0, view = 0, record = 0;
  std::string value = "<none>";
  if (MsiOpenDatabaseA(msi.c_str(), MSIDBOPEN_READONLY, &db) != ERROR_SUCCESS) return "<no database>";
  const std::string query = std::string("SELECT `Value` FROM `Property` WHERE `Property`='") + property + "'";
  if (MsiDatabaseOpenViewA(db, query.c_str(), &view) == ERROR_SUCCESS && MsiViewExecute(view, 0) == ERROR_SUCCESS &&
      MsiViewFetch(view, &record) == ERROR_SUCCESS) {
    char text[256] = {};
    DWORD size = sizeof text;
    if (MsiRecordGetStringA(record, 1, text, &size) == ERROR_SUCCESS) value = text;
    MsiCloseHandle(record);
  }
  if (view) MsiCloseHandle(view);
  MsiCloseHandle(db);
  return value;
}

// The products installed with `upgradeCode`: the family of every version.
std::vector<std::string> RelatedProducts(const std::string& upgradeCode) {
  std::vector<std::string> products;
  char code[39] = {};
  for (DWORD i = 0; MsiEnumRelatedProductsA(upgradeCode.c_str(), 0, i, code) == ERROR_SUCCESS; ++i)
    products.push_back(code);
  return products;
}

std::string ProductInfo(const std::string& product, const char* property) {
  char value[MAX_PATH] = {};
  DWORD size = sizeof value;
  return MsiGetProductInfoA(product.c_str(), property, value, &size) == ERROR_SUCCESS ? value : "<none>";
}

// Apps & features lists the Uninstall key of the product: the current
// user's for a per-user install on Windows; Wine writes it under the
// machine's key either way.
std::map<std::string, std::string> UninstallEntry(const std::string& product) {
  std::map<std::string, std::string> values;
  const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY entry;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
    for (const char* name : {"DisplayName", "DisplayVersion", "Publisher", "UninstallString", "InstallLocation"}) {
      char value[512] = {};
      DWORD size = sizeof value - 1;
      if (RegQueryValueExA(entry, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS)
        values[name] = value;
    }
    RegCloseKey(entry);
    break;
  }
  return values;
}

bool KeyExists(HKEY root, const char* path) {
  HKEY key;
  if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

struct Link {
  bool read = false;
  std::string target, workingDir;
};

Link ReadShortcut(const std::string& path) {
  Link link;
  CoInitialize(nullptr);
  IShellLinkA* shell = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                 reinterpret_cast<void**>(&shell)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      wchar_t wide[MAX_PATH] = {};
      MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
      char target[MAX_PATH] = {}, dir[MAX_PATH] = {};
      if (SUCCEEDED(file->Load(wide, STGM_READ)) && SUCCEEDED(shell->GetPath(target, MAX_PATH, nullptr, 0)) &&
          SUCCEEDED(shell->GetWorkingDirectory(dir, MAX_PATH))) {
        link = {true, target, dir};
      }
      file->Release();
    }
    shell->Release();
  }
  CoUninitialize();
  return link;
}

// Files that Windows is to replace or delete at the next restart: what an
// installer does with files that a running program holds.
std::string PendingRenames() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ, &key))
    return "";
  char value[4096] = {};
  DWORD size = sizeof value - 2;
  std::string text;
  if (RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) ==
      ERROR_SUCCESS)
    for (DWORD i = 0; i < size; ++i) text += value[i] ? value[i] : ' ';
  RegCloseKey(key);
  return text;
}

// The host started as the Start-menu shortcut starts it, running until
// Quit() or until something else ends it.
class RunningHost {
 public:
  explicit RunningHost(const std::string& exe) { started_ = session_.StartHost(exe, error_); }
  ~RunningHost() {
    if (session_.hostProcess && WaitForSingleObject(session_.hostProcess, 0) != WAIT_OBJECT_0) {
      QuitHost();
      WaitForSingleObject(session_.hostProcess, 5000);
    }
    session_.Release();
  }
  bool started() const { return started_; }
  const std::string& error() const { return error_; }
  HostAndEditor& session() { return session_; }
  HWND Control(int id) const { return GetDlgItem(session_.host, id); }
  // The exit code once the process has ended, STILL_ACTIVE while it runs.
  DWORD ExitCode() const {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(session_.hostProcess, 0) == WAIT_OBJECT_0) GetExitCodeProcess(session_.hostProcess, &code);
    return code;
  }
  bool Quit() {
    PostMessageA(session_.host, WM_COMMAND, host::IDM_EXIT, 0);
    return WaitForSingleObject(session_.hostProcess, 10000) == WAIT_OBJECT_0;
  }

 private:
  HostAndEditor session_;
  std::string error_;
  bool started_ = false;
};

class InstalledMsi : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    msi = Env("CORVELLA_MSI");
    upgradeMsi = Env("CORVELLA_UPGRADE_MSI");
  }
  void SetUp() override {
    ASSERT_TRUE(Exists(msi)) << "CORVELLA_MSI names no installer: \"" << msi << "\"";
    ASSERT_TRUE(Exists(upgradeMsi)) << "CORVELLA_UPGRADE_MSI names no installer: \"" << upgradeMsi << "\"";
  }
  static std::string msi, upgradeMsi;
};
std::string InstalledMsi::msi, InstalledMsi::upgradeMsi;

TEST_F(InstalledMsi, ThePackageIsPerUserAndAsksForNoElevation) {
  MSIHANDLE summary = 0;
  ASSERT_EQ(MsiGetSummaryInformationA(0, msi.c_str(), 0, &summary), static_cast<UINT>(ERROR_SUCCESS));
  UINT type = 0;
  INT words = 0;
  FILETIME ignored;
  DWORD size = 0;
  ASSERT_EQ(MsiSummaryInfoGetPropertyA(summary, PID_WORDCOUNT, &type, &words, &ignored, nullptr, &size),
            static_cast<UINT>(ERROR_SUCCESS));
  MsiCloseHandle(summary);
  // Bit 3 of the word count: elevated privileges are not required.
  EXPECT_NE(words & 8, 0) << words;
  // No ALLUSERS: the install is the current user's, never the machine's.
  EXPECT_EQ(MsiProperty(msi, "ALLUSERS"), "<none>");
  EXPECT_EQ(MsiProperty(msi, "ProductVersion"), CORVELLA_VERSION);
  EXPECT_EQ(MsiProperty(msi, "Manufacturer"), CORVELLA_PUBLISHER);
  // One fixed upgrade code for every version; a product code per version.
  EXPECT_EQ(MsiProperty(msi, "UpgradeCode"), CORVELLA_UPGRADE_CODE);
  EXPECT_EQ(MsiProperty(upgradeMsi, "UpgradeCode"), CORVELLA_UPGRADE_CODE);
  EXPECT_EQ(MsiProperty(upgradeMsi, "ProductVersion"), CORVELLA_NEXT_VERSION);
  EXPECT_NE(MsiProperty(upgradeMsi, "ProductCode"), MsiProperty(msi, "ProductCode"));
}

// The current user's PATH as a new logon gets it (HKCU\Environment), one
// entry an element, empty entries left out.
std::vector<std::string> UserPath() {
  std::vector<std::string> entries;
  HKEY key;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, "Environment", 0, KEY_READ, &key) != ERROR_SUCCESS) return entries;
  char value[4096] = {};
  DWORD size = sizeof value - 1;
  const bool read = RegQueryValueExA(key, "PATH", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS;
  RegCloseKey(key);
  if (!read) return entries;
  std::string entry;
  for (const char* c = value;; ++c) {
    if (*c == ';' || !*c) {
      if (!entry.empty()) entries.push_back(entry);
      entry.clear();
      if (!*c) break;
    } else {
      entry += *c;
    }
  }
  return entries;
}

bool SetUserPath(const std::string& value) {
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Environment", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr))
    return false;
  const bool set = !RegSetValueExA(key, "PATH", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                   static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return set;
}

// An entry of the user's own, which every step must keep.
const char USERS_OWN_PATH[] = "C:\\tools of mine";

TEST_F(InstalledMsi, InstallsQuietlyIntoTheUsersOwnProgramsFolder) {
  EXPECT_EQ(RelatedProducts(CORVELLA_UPGRADE_CODE), std::vector<std::string>());
  ASSERT_TRUE(SetUserPath(USERS_OWN_PATH));
  const Msiexec run = RunMsiexec("/i \"" + msi + "\" /qn", "install.log");
  ASSERT_EQ(run.exitCode, 0u) << run.failures;
  EXPECT_EQ(FilesIn(InstallDir()), ReleaseFiles());
  EXPECT_EQ(UserTextFindings(InstallDir()), "");
  EXPECT_FALSE(Exists(Folder(CSIDL_PROGRAM_FILES) + "\\Corvella"));
  // The PATH entry is offered, and off unless asked for.
  EXPECT_EQ(MsiProperty(msi, "INSTALLLEVEL"), "<none>");
  EXPECT_EQ(UserPath(), std::vector<std::string>{USERS_OWN_PATH});
  const ProgramRun host = RunProgram("\"" + InstallDir() + "CorvellaHost.exe\" --version");
  EXPECT_EQ(host.out, std::string("CorvellaHost ") + CORVELLA_VERSION + "\n");
  // With no host running, --exit has nothing to wait for.
  const ProgramRun exit = RunProgram("\"" + InstallDir() + "CorvellaHost.exe\" --exit");
  EXPECT_EQ(exit.exitCode, 0u);
  EXPECT_EQ(exit.out + exit.err, "");
}

TEST_F(InstalledMsi, TheStartMenuShortcutNamesTheInstalledHost) {
  ASSERT_TRUE(Exists(ShortcutPath())) << ShortcutPath();
  const Link link = ReadShortcut(ShortcutPath());
  ASSERT_TRUE(link.read);
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, link.target.c_str(), -1,
                           (InstallDir() + "CorvellaHost.exe").c_str(), -1),
            CSTR_EQUAL)
      << link.target;
  // The folder of the program, with or without its closing backslash.
  std::string dir = link.workingDir;
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, dir.c_str(), -1, InstallDir().c_str(), -1), CSTR_EQUAL)
      << link.workingDir;
}

// The files below a folder of the Unix side, named as the session's
// environment names it (Wine shows the Unix root as drive Z:), with their
// paths from that folder.
std::vector<std::string> UnixFilesUnder(const std::string& unixPath, const std::string& below = "") {
  std::string dir = "Z:" + unixPath + "\\" + below;
  std::replace(dir.begin(), dir.end(), '/', '\\');
  std::vector<std::string> files;
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((dir + "*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    const std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      for (const std::string& inner : UnixFilesUnder(unixPath, below + name + "\\")) files.push_back(inner);
    } else {
      files.push_back(below + name);
    }
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return files;
}

// Wine's menu builder would copy the Start-menu shortcut into the Linux
// desktop's menus, icons and file types, in the home folder of whoever runs
// the tests, to stay there after the session. The session turns it off and
// points those folders into its private prefix: they stay empty.
TEST_F(InstalledMsi, TheShortcutLeavesNothingOnTheLinuxDesktop) {
  ASSERT_TRUE(Exists(ShortcutPath()));
  for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
    SCOPED_TRACE(variable);
    const std::string folder = Env(variable);
    const std::string prefix = Env("WINEPREFIX");
    ASSERT_FALSE(prefix.empty());
    ASSERT_EQ(folder.rfind(prefix + "/", 0), 0u) << "not in the session's prefix " << prefix << ": " << folder;
    EXPECT_EQ(UnixFilesUnder(folder), std::vector<std::string>());
  }
}

TEST_F(InstalledMsi, AppsAndFeaturesNamesTheVersionThePublisherAndTheIcon) {
  const std::vector<std::string> products = RelatedProducts(CORVELLA_UPGRADE_CODE);
  ASSERT_EQ(products.size(), 1u);
  const std::string& product = products[0];
  EXPECT_EQ(product, MsiProperty(msi, "ProductCode"));
  EXPECT_EQ(ProductInfo(product, INSTALLPROPERTY_VERSIONSTRING), CORVELLA_VERSION);
  EXPECT_EQ(ProductInfo(product, INSTALLPROPERTY_PUBLISHER), CORVELLA_PUBLISHER);
  EXPECT_EQ(ProductInfo(product, INSTALLPROPERTY_INSTALLEDPRODUCTNAME), "Corvella");
  EXPECT_EQ(ProductInfo(product, INSTALLPROPERTY_INSTALLLOCATION), InstallDir());
  // The icon that Apps & features shows: the host's, kept by the installer.
  const std::string icon = ProductInfo(product, INSTALLPROPERTY_PRODUCTICON);
  EXPECT_EQ(ReadFileBytes(icon), ReadFileBytes(Env("CORVELLA_ICON"))) << icon;
  EXPECT_FALSE(ReadFileBytes(icon).empty()) << icon;

  const auto entry = UninstallEntry(product);
  EXPECT_EQ(entry.count("DisplayName") ? entry.at("DisplayName") : "<none>", "Corvella");
  EXPECT_EQ(entry.count("DisplayVersion") ? entry.at("DisplayVersion") : "<none>", CORVELLA_VERSION);
  EXPECT_EQ(entry.count("Publisher") ? entry.at("Publisher") : "<none>", CORVELLA_PUBLISHER);
  EXPECT_NE((entry.count("UninstallString") ? entry.at("UninstallString") : "").find(product), std::string::npos);
}

TEST_F(InstalledMsi, TheInstalledHostUpperCasesASelectionAndKeepsAChangedTabSize) {
  RunningHost running(ReadShortcut(ShortcutPath()).target);
  ASSERT_TRUE(running.started()) << running.error();
  HostAndEditor& s = running.session();
  EXPECT_NE(RemoteWindowText(running.Control(host::ID_STATUS)).find("Hot keys on"), std::string::npos);
  EXPECT_EQ(SendMessageA(running.Control(host::ID_PLUGINS), LB_GETCOUNT, 0, 0), 3);

  std::string error, text;
  ASSERT_TRUE(s.StartNotepad(error)) << error;
  const char start[] = "make this word loud";
  SendMessageA(s.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(start));
  SendMessageA(s.edit, EM_SETSEL, 10, 14);
  ASSERT_TRUE(s.FocusEditor());
  CapsChord('Q');
  PumpUntil([&] { return (text = RemoteWindowText(s.edit)) == "make this WORD loud"; }, 5000);
  EXPECT_EQ(text, "make this WORD loud");
  TerminateProcess(s.notepadProcess, 0);

  // Start with Windows, from the icon's menu: the installed program's path.
  PostMessageA(s.host, WM_COMMAND, host::IDM_AUTOSTART, 0);
  EXPECT_TRUE(PumpUntil([] { return RunEntry("Corvella") == AutostartCommand(); }, 5000)) << RunEntry("Corvella");

  // A setting the user changed, which every later step must keep.
  SendMessageA(running.Control(host::ID_TAB_SIZE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("4"));
  PostMessageA(s.host, WM_COMMAND, host::ID_TAB_SIZE_APPLY, 0);
  EXPECT_TRUE(PumpUntil([] { return IniTabSize() == "4"; }, 5000)) << IniTabSize();
  EXPECT_TRUE(running.Quit());
  EXPECT_EQ(running.ExitCode(), 0u);
}

// Runs `command` and waits up to `timeoutMs` for its exit code; 99 when it
// had to be ended.
DWORD ExitCodeOf(const std::string& command, DWORD timeoutMs) {
  std::string line = command;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 98;
  if (WaitForSingleObject(pi.hProcess, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

// A host that does not end when asked: this test stands in for it, with a
// window that takes the request and a process that goes on. --exit says so
// with its exit code once its wait is over, and shows nothing that would stop
// an unattended install.
TEST_F(InstalledMsi, ExitTellsOfAHostThatDoesNotEnd) {
  // The running host's block, as the host publishes it: its window, then its process.
  struct Published {
    volatile LONG window, process;
  };
  HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(Published),
                                    L"Local\\CorvellaHost.Instance");
  ASSERT_TRUE(block);
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "a host is running";
  auto* published = static_cast<Published*>(MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Published)));
  ASSERT_TRUE(published);
  HWND deaf = CreateWindowA("STATIC", "not a host", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(deaf);
  published->process = static_cast<LONG>(GetCurrentProcessId());
  published->window = static_cast<LONG>(reinterpret_cast<INT_PTR>(deaf));

  EXPECT_EQ(ExitCodeOf("\"" + InstallDir() + "CorvellaHost.exe\" --exit", 60000), 1u);
  // The request came, as the host's menu would have sent it.
  MSG msg;
  EXPECT_TRUE(PeekMessageA(&msg, deaf, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(msg.wParam), host::IDM_EXIT);
  DestroyWindow(deaf);
  UnmapViewOfFile(published);
  CloseHandle(block);
}

TEST_F(InstalledMsi, ANewerVersionReplacesTheRunningHostAndKeepsTheSettings) {
  ASSERT_EQ(IniTabSize(), "4");
  const std::vector<std::string> theirs = TheUsersFiles();
  RunningHost running(InstallDir() + "CorvellaHost.exe");
  ASSERT_TRUE(running.started()) << running.error();

  const Msiexec run = RunMsiexec("/i \"" + upgradeMsi + "\" /qn", "upgrade.log");
  // 0, not 3010: nothing waits for a restart, since no file was held.
  EXPECT_EQ(run.exitCode, 0u) << run.failures;
  // The installer asked the host to exit, and it exited as its menu's Exit does.
  EXPECT_EQ(running.ExitCode(), 0u);
  EXPECT_EQ(PendingRenames().find("Corvella"), std::string::npos) << PendingRenames();

  const std::vector<std::string> products = RelatedProducts(CORVELLA_UPGRADE_CODE);
  ASSERT_EQ(products.size(), 1u) << "the older version is still installed beside the newer one";
  EXPECT_EQ(products[0], MsiProperty(upgradeMsi, "ProductCode"));
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_VERSIONSTRING), CORVELLA_NEXT_VERSION);
  EXPECT_TRUE(Includes(FilesIn(InstallDir()), ReleaseFiles())) << PrintToString(FilesIn(InstallDir()));
  EXPECT_TRUE(Includes(TheUsersFiles(), theirs)) << PrintToString(TheUsersFiles());
  EXPECT_TRUE(Exists(ShortcutPath()));

  // The host of the new version starts with the kept settings, and at logon.
  EXPECT_EQ(IniTabSize(), "4");
  EXPECT_EQ(RunEntry("Corvella"), AutostartCommand());
  RunningHost again(InstallDir() + "CorvellaHost.exe");
  ASSERT_TRUE(again.started()) << again.error();
  EXPECT_EQ(RemoteWindowText(again.Control(host::ID_TAB_SIZE)), "4");
  EXPECT_TRUE(again.Quit());
}

TEST_F(InstalledMsi, AnOlderVersionDoesNotReplaceANewerOne) {
  const Msiexec run = RunMsiexec("/i \"" + msi + "\" /qn", "downgrade.log");
  EXPECT_NE(run.exitCode, 0u);
  const std::vector<std::string> products = RelatedProducts(CORVELLA_UPGRADE_CODE);
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_VERSIONSTRING), CORVELLA_NEXT_VERSION);
  EXPECT_TRUE(Includes(FilesIn(InstallDir()), ReleaseFiles())) << PrintToString(FilesIn(InstallDir()));
  EXPECT_EQ(IniTabSize(), "4");
}

TEST_F(InstalledMsi, RemovalTakesTheProgramAndTheShortcutAndLeavesTheSettings) {
  const std::vector<std::string> products = RelatedProducts(CORVELLA_UPGRADE_CODE);
  ASSERT_EQ(products.size(), 1u);
  const std::string icon = ProductInfo(products[0], INSTALLPROPERTY_PRODUCTICON);
  ASSERT_TRUE(Exists(icon)) << icon;
  // What the host wrote beside itself, besides the settings file, is the
  // user's as well.
  const std::vector<std::string> theirs = TheUsersFiles();
  ASSERT_NE(std::find(theirs.begin(), theirs.end(), "CorvellaHost.ini"), theirs.end());
  // Removed while the host runs: it is asked to exit first, as for an upgrade.
  RunningHost running(InstallDir() + "CorvellaHost.exe");
  ASSERT_TRUE(running.started()) << running.error();

  // As Apps & features removes it: by its product code, from the installer's own copy.
  const Msiexec run = RunMsiexec("/x " + products[0] + " /qn", "remove.log");
  EXPECT_EQ(run.exitCode, 0u) << run.failures;
  EXPECT_EQ(running.ExitCode(), 0u);
  // None of the installer's files is left; all of the user's are (and the
  // host may have written more of its own when it was asked to exit).
  EXPECT_EQ(TheUsersFiles(), FilesIn(InstallDir()));
  EXPECT_TRUE(Includes(FilesIn(InstallDir()), theirs)) << PrintToString(FilesIn(InstallDir()));
  EXPECT_EQ(IniTabSize(), "4");
  EXPECT_FALSE(Exists(ShortcutPath()));
  EXPECT_EQ(RelatedProducts(CORVELLA_UPGRADE_CODE), std::vector<std::string>());
  EXPECT_TRUE(UninstallEntry(products[0]).empty());
  EXPECT_FALSE(Exists(icon)) << icon;
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Corvella"));
  EXPECT_EQ(PendingRenames().find("Corvella"), std::string::npos) << PendingRenames();
}

// Asked for (ADDLOCAL=ALL), corvella-sqlfmt goes on the user's PATH after
// the user's own entries, a new command line finds it there, an upgrade asked
// for it too keeps it, and the removal takes the entry out again and leaves
// the user's.
TEST_F(InstalledMsi, OnRequestTheToolGoesOnTheUsersPathUntilTheRemoval) {
  ASSERT_EQ(RelatedProducts(CORVELLA_UPGRADE_CODE), std::vector<std::string>());
  const Msiexec install = RunMsiexec("/i \"" + msi + "\" ADDLOCAL=ALL /qn", "install-path.log");
  ASSERT_EQ(install.exitCode, 0u) << install.failures;
  const std::vector<std::string> path = UserPath();
  ASSERT_EQ(path.size(), 2u) << PrintToString(path);
  EXPECT_EQ(path[0], USERS_OWN_PATH);
  std::string added = path[1];
  if (added.back() != '\\') added += '\\';
  EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, added.c_str(), -1, InstallDir().c_str(), -1), CSTR_EQUAL)
      << path[1];
  // Where a command window, with the PATH of a new logon, finds the tool.
  std::string joined;
  for (const std::string& entry : path) joined += entry + ";";
  char found[MAX_PATH] = {};
  ASSERT_NE(SearchPathA(joined.c_str(), "corvella-sqlfmt.exe", nullptr, MAX_PATH, found, nullptr), 0u) << joined;
  const ProgramRun tool = RunProgram("\"" + std::string(found) + "\" --version");
  EXPECT_EQ(tool.out, std::string("corvella-sqlfmt ") + CORVELLA_VERSION + "\n");

  // The newer version, asked for the entry as well, keeps it once.
  const Msiexec upgrade = RunMsiexec("/i \"" + upgradeMsi + "\" ADDLOCAL=ALL /qn", "upgrade-path.log");
  EXPECT_EQ(upgrade.exitCode, 0u) << upgrade.failures;
  EXPECT_EQ(UserPath(), path);

  const std::vector<std::string> products = RelatedProducts(CORVELLA_UPGRADE_CODE);
  ASSERT_EQ(products.size(), 1u);
  const Msiexec removal = RunMsiexec("/x " + products[0] + " /qn", "remove-path.log");
  EXPECT_EQ(removal.exitCode, 0u) << removal.failures;
  EXPECT_EQ(UserPath(), std::vector<std::string>{USERS_OWN_PATH});
  EXPECT_FALSE(Exists(InstallDir() + "corvella-sqlfmt.exe"));
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Corvella"));
}

}  // namespace
