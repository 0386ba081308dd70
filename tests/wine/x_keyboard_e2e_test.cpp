// The Caps Lock layer with keys from the X server, as a real keyboard gives
// them under Wine: the shipped DLL, an edit control, and xdotool pressing
// keys on the Wine session's display. The X server flips its own Caps Lock
// on every press of the key before any Windows program hears of it; when
// the hook has swallowed the press, Wine sends a Caps Lock press and release
// of its own before the next key to bring the system's toggle in step, and
// sets the toggle itself (tests/wine/helpers/key_logger.cpp shows those
// events). The other suites inject their keys with SendInput and never meet
// that pair.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/hook_api.h"
#include "tests/support/hook_suite.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;

HookApi api;

// What the keyboard hooks see, written down by a hook of the test's own that
// the system calls before the library's.
struct LoggedKey {
  DWORD vk;
  bool down;
  DWORD time;
  bool injected;
};
std::vector<LoggedKey> keyLog;
HHOOK logHook = nullptr;

LRESULT CALLBACK LogKey(int code, WPARAM message, LPARAM lParam) {
  if (code >= 0) {
    const auto* event = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    keyLog.push_back({event->vkCode, message == WM_KEYDOWN || message == WM_SYSKEYDOWN, event->time,
                      (event->flags & LLKHF_INJECTED) != 0});
  }
  return CallNextHookEx(logHook, code, message, lParam);
}

std::string KeyLogText(size_t from = 0) {
  std::string out;
  for (size_t i = from; i < keyLog.size(); ++i) {
    char line[48];
    snprintf(line, sizeof line, "%s%02lX@%lu%s ", keyLog[i].down ? "+" : "-", keyLog[i].vk, keyLog[i].time,
             keyLog[i].injected ? "i" : "");
    out += line;
  }
  return out;
}

// Whether the log from `from` on holds the keyboard's own release of `vk`.
bool Released(DWORD vk, size_t from) {
  for (size_t i = from; i < keyLog.size(); ++i)
    if (keyLog[i].vk == vk && !keyLog[i].down && !keyLog[i].injected) return true;
  return false;
}

// Whether, from `from` on, Wine's pair came right before the keyboard's
// press of `vk`: a Caps Lock press and release with that press's time stamp.
bool WinesPairBefore(DWORD vk, size_t from) {
  for (size_t i = from + 2; i < keyLog.size(); ++i) {
    const LoggedKey& key = keyLog[i];
    if (key.vk != vk || !key.down || key.injected) continue;
    const LoggedKey& press = keyLog[i - 2];
    const LoggedKey& release = keyLog[i - 1];
    return press.vk == VK_CAPITAL && press.down && release.vk == VK_CAPITAL && !release.down &&
           press.time == key.time && release.time == key.time && !press.injected && !release.injected;
  }
  return false;
}

// The Unix name of a Windows path, as Wine's kernel32 tells it; empty off Wine.
std::string UnixPath(const std::string& path) {
  using UnixName = char*(CDECL*)(const WCHAR*);
  const auto unixName = Export<UnixName>(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name");
  if (!unixName) return {};
  const std::wstring wide(path.begin(), path.end());
  char* name = unixName(wide.c_str());
  if (!name) return {};
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

// Runs xdotool with `args` on the session's display (Wine starts a Unix
// program as it starts its own) while this thread goes on pumping, as the
// library's hook needs. Wine gives no handle to wait on for a Unix process,
// so the command leaves a file in the test's folder once xdotool is done.
bool XdoTool(const std::string& args) {
  static int runs = 0;
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  const std::string done =
      std::string(folder) + "\\xdotool-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++runs);
  const std::string unixDone = UnixPath(done);
  if (unixDone.empty()) return false;
  std::string command = "Z:\\bin\\sh -c \"xdotool " + args + " && : > '" + unixDone + "'\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process)) return false;
  if (process.hProcess) CloseHandle(process.hProcess);
  if (process.hThread) CloseHandle(process.hThread);
  const bool finished = PumpUntil([&] { return GetFileAttributesA(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000);
  DeleteFileA(done.c_str());
  return finished;
}

class XKeyboard : public AttachedHookTest<api> {
 protected:
  void Attached() override {
    app.Focus();
    keyLog.clear();
    logHook = SetWindowsHookExA(WH_KEYBOARD_LL, LogKey, GetModuleHandleA(nullptr), 0);
    ASSERT_TRUE(logHook);
    ASSERT_TRUE(XdoTool("version >/dev/null")) << "xdotool did not run";
    CapsLockOff();
  }
  void TearDown() override {
    UnhookWindowsHookEx(logHook);
    logHook = nullptr;
    AttachedHookTest<api>::TearDown();
  }

  // Xdotool's keys, then until the keyboard's release of `last` has come
  // through the hooks.
  void Keys(const std::string& args, DWORD last) {
    const size_t from = keyLog.size();
    ASSERT_TRUE(XdoTool(args)) << args;
    ASSERT_TRUE(PumpUntil([&] { return Released(last, from); })) << args << ": " << KeyLogText(from);
  }

  // The system's Caps Lock toggle once Wine has brought it in step with the
  // X server's: Wine does so before a Shift key, and this thread's key state
  // has taken it in when it has that Shift press (every press flips the low
  // bit of its key's state).
  bool ToggleAfterShift() {
    const SHORT before = GetKeyState(VK_LSHIFT) & 1;
    Keys("key shift", VK_LSHIFT);
    EXPECT_TRUE(PumpUntil([&] { return (GetKeyState(VK_LSHIFT) & 1) != before; })) << KeyLogText();
    return CapsLockToggled();
  }

  // The X server's Caps Lock off, and so the system's: if it is on, a press
  // of Caps Lock turns it off.
  void CapsLockOff() {
    if (!ToggleAfterShift()) return;
    Keys("key Caps_Lock", VK_CAPITAL);
    ASSERT_FALSE(ToggleAfterShift()) << KeyLogText();
  }

  EditApp app;
};

// The user's own report: Caps+Q on a selection, over and over, each time
// from both Caps Locks off, so that Wine's pair comes before every Q.
TEST_F(XKeyboard, CapsQUpperCasesTheSelectionEveryTime) {
  for (int attempt = 1; attempt <= 20; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    const std::string word = "word" + std::to_string(attempt);
    std::string upper = word;
    for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    app.SetText("[" + word + "]");
    app.Select(1, 1 + static_cast<int>(word.size()));
    const size_t from = keyLog.size();
    Keys("keydown Caps_Lock key q keyup Caps_Lock", VK_CAPITAL);
    EXPECT_TRUE(app.WaitForText("[" + upper + "]")) << app.Text() << " after " << KeyLogText(from);
    EXPECT_TRUE(WinesPairBefore('Q', from)) << "no Wine pair before Q: " << KeyLogText(from);
    EXPECT_FALSE(api.GetClipState());
    CapsLockOff();
  }
}

// One press of Caps Lock held through several commands; Wine's pair comes
// before the first of them.
TEST_F(XKeyboard, HeldCapsLockRunsSeveralCommandsInARow) {
  const struct {
    const char* key;
    DWORD vk;
    const char* after;
  } commands[] = {{"q", 'Q', "[ABC DEF]"}, {"z", 'Z', "[abc def]"}, {"s", 'S', "[Abc Def]"}, {"a", 'A', "[aBC dEF]"}};
  app.SetText("[abc def]");
  const size_t from = keyLog.size();
  ASSERT_TRUE(XdoTool("keydown Caps_Lock"));
  ASSERT_TRUE(PumpUntil([] { return api.GetClipState(); })) << KeyLogText(from);
  for (const auto& c : commands) {
    SCOPED_TRACE(c.key);
    app.Select(1, 8);
    Keys(std::string("key ") + c.key, c.vk);
    EXPECT_TRUE(app.WaitForText(c.after)) << app.Text() << " after " << KeyLogText(from);
    EXPECT_TRUE(api.GetClipState()) << KeyLogText(from);
  }
  EXPECT_TRUE(WinesPairBefore('Q', from)) << KeyLogText(from);
  Keys("keyup Caps_Lock", VK_CAPITAL);
  EXPECT_FALSE(api.GetClipState());
}

// Caps Lock pressed alone is the layer's and nobody else's: nothing is typed,
// the library sends no toggle, and the system's stays as it was. (The X
// server's own has flipped, though; Wine sets the system's to it with the
// next key, a second press flips it back.)
TEST_F(XKeyboard, CapsLockAloneTypesNothingAndLeavesTheToggle) {
  app.SetText("[x]");
  app.Select(1, 2);
  for (int press = 0; press < 3; ++press) {
    Keys("key Caps_Lock", VK_CAPITAL);
    PumpFor(100);
    EXPECT_FALSE(CapsLockToggled()) << KeyLogText();
    EXPECT_FALSE(api.GetClipState());
    EXPECT_EQ(app.Text(), "[x]");
    CapsLockOff();
  }
  for (const LoggedKey& key : keyLog) EXPECT_FALSE(key.injected) << "the library sent keys: " << KeyLogText();
}

// Caps+Enter toggles Caps Lock, and again back; Enter types nothing.
TEST_F(XKeyboard, CapsEnterTogglesCapsLock) {
  app.SetText("[x]");
  app.Select(3, 3);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    Keys("keydown Caps_Lock key Return keyup Caps_Lock", VK_CAPITAL);
    EXPECT_EQ(ToggleAfterShift(), on) << KeyLogText();
    EXPECT_EQ(app.Text(), "[x]");
    EXPECT_FALSE(api.GetClipState());
  }
}

}  // namespace
