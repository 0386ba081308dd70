// The keys the user holds around the library's shortcuts, on the real
// platform: the shipped DLL, an edit control that records every key message
// it receives with the modifiers the system says were held, and real
// injected keys. The Shift commands must reach it as Control and the letter
// alone, and the Shift state must end as the user's hand is.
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

struct KeyMessage {
  WPARAM vk;
  bool down;
  bool shift, control, alt;
};

// The application: an edit control whose key messages are written down as
// it gets them, before it acts on them.
class RecordingEditor : public EditApp {
 public:
  RecordingEditor() {
    current_ = this;
    SetWindowLongPtrA(edit(), GWLP_USERDATA, 0);
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(edit(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingEditor::Proc)));
  }
  ~RecordingEditor() {
    SetWindowLongPtrA(edit(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    current_ = nullptr;
  }
  std::vector<KeyMessage> keys;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RecordingEditor* self = current_;
    if (self && (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP))
      self->keys.push_back({wParam, message == WM_KEYDOWN || message == WM_SYSKEYDOWN, GetKeyState(VK_SHIFT) < 0,
                            GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0});
    return CallWindowProcA(self ? self->original_ : DefWindowProcA, window, message, wParam, lParam);
  }
  static RecordingEditor* current_;
  WNDPROC original_ = nullptr;
};
RecordingEditor* RecordingEditor::current_ = nullptr;

class HeldKeys : public AttachedHookTest<api> {
 protected:
  void Attached() override {
    api.SetTabSize(-1);
    app.Focus();
  }

  // The key messages from the first C, X or V key-down on, as one line.
  std::string Trace() const {
    std::string out;
    for (const KeyMessage& k : app.keys) {
      char line[64];
      snprintf(line, sizeof line, "%s%02X%s%s%s ", k.down ? "+" : "-", static_cast<unsigned>(k.vk),
               k.shift ? "s" : "", k.control ? "c" : "", k.alt ? "a" : "");
      out += line;
    }
    return out;
  }

  RecordingEditor app;
};

struct ShiftCommand {
  const char* name;
  WORD vk;
  const char* selected;
  const char* after;  // the editor's text afterwards
  int buffer;         // the buffer the cut goes to, or -1
  bool pastes;
};

TEST_F(HeldKeys, ShiftCommandsReachTheApplicationAsControlAndTheLetterAlone) {
  const ShiftCommand commands[] = {
      {"Caps+Shift+Tab", VK_TAB, "\ta\r\n\t\tb", "[a\r\n\tb]", -1, true},
      {"Caps+Shift+H", 'H', "into buffer 1", "[]", 0, false},
      {"Caps+Shift+J", 'J', "into buffer 2", "[]", 1, false},
      {"Caps+Shift+K", 'K', "into buffer 3", "[]", 2, false},
      {"Caps+Shift+L", 'L', "into buffer 4", "[]", 3, false},
      {"Caps+Shift+keypad 5", VK_NUMPAD5, "into buffer 5", "[]", 4, false},
  };
  for (const WORD shift : {WORD(VK_LSHIFT), WORD(VK_RSHIFT)}) {
    for (const ShiftCommand& c : commands) {
      SCOPED_TRACE(std::string(c.name) + (shift == VK_LSHIFT ? " (left Shift)" : " (right Shift)"));
      app.SetText(std::string("[") + c.selected + "]");
      app.Select(1, 1 + static_cast<int>(strlen(c.selected)));
      app.keys.clear();
      InjectKey(VK_CAPITAL, false);
      InjectKey(shift, false);
      InjectTap(c.vk);
      // The command is done when the editor shows its result and, for a
      // cut into a buffer, the buffer holds the text.
      ASSERT_TRUE(app.WaitForText(c.after)) << app.Text();
      if (c.buffer >= 0)
        EXPECT_TRUE(PumpUntil([&] { return api.Store(BUFFER_ID_FIRST + c.buffer) == c.selected; }))
            << api.Store(BUFFER_ID_FIRST + c.buffer);
      // The Shift that goes down again after the last shortcut.
      EXPECT_TRUE(PumpUntil([&] { return GetKeyState(VK_SHIFT) < 0; })) << Trace();

      std::vector<char> letters;
      bool between = false, shiftBetween = false;
      for (const KeyMessage& k : app.keys) {
        if (k.down && (k.vk == 'X' || k.vk == 'V' || k.vk == 'C')) {
          letters.push_back(static_cast<char>(k.vk));
          EXPECT_TRUE(k.control && !k.shift && !k.alt) << static_cast<char>(k.vk) << " with other keys: " << Trace();
          between = k.vk == 'X';
        }
        if (between && k.vk == VK_SHIFT) shiftBetween = true;
      }
      EXPECT_EQ(std::string(letters.begin(), letters.end()), c.pastes ? "XV" : "X") << Trace();
      if (c.pastes) EXPECT_FALSE(shiftBetween) << "Shift between the cut and the paste: " << Trace();
      // The user still holds Shift: so does the system, for every program.
      EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
      EXPECT_FALSE(GetAsyncKeyState(VK_CONTROL) & 0x8000);

      InjectKey(shift, true);
      InjectKey(VK_CAPITAL, true);
      EXPECT_TRUE(PumpUntil([] { return GetKeyState(VK_SHIFT) >= 0 && !(GetAsyncKeyState(VK_SHIFT) & 0x8000); }))
          << Trace();
      EXPECT_FALSE(api.GetClipState());
    }
  }
}

// Caps+Control+keypad copies into a buffer: the user's Control is the
// shortcut's own and is still down for the application afterwards.
TEST_F(HeldKeys, AControlTheUserHoldsStaysDownAfterTheCopy) {
  app.SetText("[copied]");
  app.Select(1, 7);
  InjectKey(VK_CAPITAL, false);
  InjectKey(VK_LCONTROL, false);
  ASSERT_TRUE(PumpUntil([] { return GetKeyState(VK_CONTROL) < 0; }));
  app.keys.clear();
  InjectTap(VK_NUMPAD3);
  EXPECT_TRUE(PumpUntil([] { return api.Store(BUFFER_ID_FIRST + 2) == "copied"; })) << Trace();
  PumpUntil([&] {
    for (const KeyMessage& k : app.keys)
      if (k.vk == 'C' && !k.down) return true;
    return false;
  });
  for (const KeyMessage& k : app.keys) {
    EXPECT_NE(k.vk, static_cast<WPARAM>(VK_CONTROL)) << "Control sent: " << Trace();
    if (k.vk == 'C' && k.down) EXPECT_TRUE(k.control && !k.shift) << Trace();
  }
  EXPECT_TRUE(GetKeyState(VK_CONTROL) < 0);
  EXPECT_TRUE(GetAsyncKeyState(VK_CONTROL) & 0x8000);
  InjectKey(VK_LCONTROL, true);
  InjectKey(VK_CAPITAL, true);
  EXPECT_TRUE(PumpUntil([] { return GetKeyState(VK_CONTROL) >= 0; }));
}

// A window of another process (tests/wine/helpers/other_window.cpp), closed with
// the object.
class OtherWindow {
 public:
  OtherWindow(const char* title, bool unreadable) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    folder = folder.substr(0, folder.find_last_of("\\/") + 1);
    std::string command = "\"" + folder + "other_window.exe\" \"" + title + "\"" + (unreadable ? " --unreadable" : "");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &process_)) return;
    PumpUntil([&] { return (window_ = FindWindowA(nullptr, title)) != nullptr; }, 5000);
  }
  ~OtherWindow() {
    if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
    if (process_.hProcess) {
      if (WaitForSingleObject(process_.hProcess, 3000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
  }
  HWND window() const { return window_; }

 private:
  PROCESS_INFORMATION process_ = {};
  HWND window_ = nullptr;
};

// The foreground moves to a window whose process the hook cannot see into:
// the releases of the keys held then are lost, so the flags let go; a
// window the hook can see keeps them.
TEST_F(HeldKeys, AWindowTheHookCannotSeeInFrontLetsTheFlagsGo) {
  OtherWindow hidden("corvella unreadable window", true);
  ASSERT_NE(hidden.window(), nullptr);
  InjectKey(VK_CAPITAL, false);
  InjectKey(VK_LSHIFT, false);
  ASSERT_TRUE(PumpUntil([] { return api.GetClipState(); }));
  SetForegroundWindow(hidden.window());
  EXPECT_TRUE(PumpUntil([] { return !api.GetClipState(); })) << "Caps Lock still counted as held";
  // The user's hands come back without releases the hook saw: a letter is
  // a letter in the editor again.
  SetForegroundWindow(GetParent(app.edit()));
  app.Focus();
  app.SetText("");
  InjectKey(VK_LSHIFT, true);
  InjectTap('Q');
  EXPECT_TRUE(app.WaitForText("q")) << app.Text();
  InjectKey(VK_CAPITAL, true);

  // Sentinel seen: a window of a process the hook can read keeps the flags.
  OtherWindow plain("corvella plain window", false);
  ASSERT_NE(plain.window(), nullptr);
  InjectKey(VK_CAPITAL, false);
  ASSERT_TRUE(PumpUntil([] { return api.GetClipState(); }));
  SetForegroundWindow(plain.window());
  ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == plain.window(); }));
  PumpFor(800);
  EXPECT_TRUE(api.GetClipState());
  InjectKey(VK_CAPITAL, true);
  EXPECT_TRUE(PumpUntil([] { return !api.GetClipState(); }));
  SetForegroundWindow(GetParent(app.edit()));
}

// Wine sends no session notifications; the library's window gets the one
// Windows sends on a lock as Windows would send it.
TEST_F(HeldKeys, ASessionLockLetsTheFlagsGo) {
  HWND library = FindWindowExA(HWND_MESSAGE, nullptr, "CorvellaHookWork", nullptr);
  ASSERT_NE(library, nullptr);
  for (WPARAM change : {WPARAM(7) /* WTS_SESSION_LOCK */, WPARAM(8) /* WTS_SESSION_UNLOCK */}) {
    SCOPED_TRACE(change);
    InjectKey(VK_CAPITAL, false);
    ASSERT_TRUE(PumpUntil([] { return api.GetClipState(); }));
    PostMessageA(library, 0x02B1 /* WM_WTSSESSION_CHANGE */, change, 0);
    EXPECT_TRUE(PumpUntil([] { return !api.GetClipState(); }));
    InjectKey(VK_CAPITAL, true);
    PumpUntil([] { return false; }, 50);
  }
}

}  // namespace
