// The shipped host keeps the eighteen stores across restarts, as a user
// meets it: real processes started and killed, real hot keys pasting every
// store back into an editor, the settings file and the window's check boxes.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "contract/hook_contract.h"
#include "host/kept_stores_plan.h"
#include "host/win32/host_ids.h"
#include "host/win32/startup.h"
#include "host/win32/stores_keeper.h"
#include "tests/support/child_process.h"
#include "tests/support/host_session.h"
#include "tests/support/program_run.h"
#include "tests/support/text_convert.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;
using host::StoreIndexOf;
using host::StoresSnapshot;

const std::string BIN = host::ProgramFolder();

void WriteBytes(const std::string& path, const std::string& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(f);
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Whether `text` is `before`, the system's words for why (in brackets),
// then `after`: what the system says for a held file differs between
// calls (a move over it is refused, its removal is a sharing violation).
bool SaysWithReason(const std::string& text, const std::string& before, const std::string& after) {
  return text.size() > before.size() + after.size() + 2 && text.compare(0, before.size(), before) == 0 &&
         text[before.size()] == '(' && text.compare(text.size() - after.size(), after.size(), after) == 0 &&
         text[text.size() - after.size() - 1] == ')';
}

std::wstring Wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], n);
  return wide;
}

std::string IniValue(const std::string& ini, const char* key) {
  char value[64];
  GetPrivateProfileStringA("Corvella", key, "<none>", value, sizeof value, ini.c_str());
  return value;
}

// The stores file as it is on disk, read without touching it: a test must
// not move aside what the host is about to read.
bool Peek(const std::string& path, StoresSnapshot& stores) {
  std::string sealed, plain, error;
  return host::UnwrapStoresFile(ReadFileBytes(path), sealed, error) &&
         host::OpenForUser(sealed, host::STORES_ENTROPY, plain, error) && host::ParseStores(plain, stores, error);
}

// Eighteen different texts, in every script the stores must keep.
StoresSnapshot EveryStore() {
  const char16_t* const texts[host::STORE_COUNT] = {
      u"buffer one",
      u"\u0394\u03b5\u03cd\u03c4\u03b5\u03c1\u03bf \u03ba\u03b5\u03af\u03bc\u03b5\u03bd\u03bf",  // Greek
      u"\u4e09\u53f7\u7f13\u51b2",                                                              // CJK
      u"four \U0001F600 \U0001F44D\U0001F3FD",                                                 // emoji
      u"five\r\nsecond line",
      u"\u0428\u0435\u0441\u0442\u044c",  // Cyrillic
      u"seven\ttab",
      u"\u00e9\u00e8\u00ea eight",
      u"nine \u65e5\u672c\u8a9e",
      u"newest \U0001F680",
      u"age one \u03b1\u03b2\u03b3",
      u"age two \u6f22\u5b57",
      u"age three",
      u"age four \U0001F9E1",
      u"age five",
      u"age six \u00fc\u00f6\u00e4",
      u"age seven",
      u"oldest \u4e2d",
  };
  StoresSnapshot stores;
  for (std::size_t i = 0; i < host::STORE_COUNT; ++i) stores.slots[i] = texts[i];
  return stores;
}


// Caps Lock with the key that pastes store `index` (0-8 the buffers by the
// keypad, 9-17 the history by age with the digits).
WORD PasteKey(std::size_t index) {
  return index < 9 ? static_cast<WORD>(VK_NUMPAD1 + index) : static_cast<WORD>('1' + (index - 9));
}

std::string Arg(const std::string& dir) { return "\"--ini=" + dir + "host.ini\""; }
std::string HiddenArg(const std::string& dir) { return "--hidden " + Arg(dir); }

ProgramRun RunHost(const std::string& arguments,
                   const std::function<void(const PROCESS_INFORMATION&)>& whileRunning = {}) {
  return RunProgram("\"" + BIN + "CorvellaHost.exe\" " + arguments, whileRunning);
}

// Two round trips through the queue of `window`'s thread: it has read every
// event that had reached it, the X focus changes among them.
void LetRead(HWND window) {
  DWORD_PTR ignored = 0;
  for (int i = 0; i < 2; ++i) SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &ignored);
}

HWND HostWindowOf(const PROCESS_INFORMATION& pi) {
  HWND window = WaitForProcessWindow(pi.dwProcessId, host::HOST_WINDOW_CLASS);
  if (!window) return nullptr;
  WaitForInputIdle(pi.hProcess, 10000);
  LetRead(window);
  return window;
}

// A message box of process `pid`, answered with `button` once it is there;
// `text` gets what it said.
bool AnswerMessageBox(DWORD pid, int button, std::string* text = nullptr) {
  HWND box = nullptr;
  PumpUntil([&] {
    for (HWND w = FindWindowExA(nullptr, nullptr, "#32770", nullptr); w && !box;
         w = FindWindowExA(nullptr, w, "#32770", nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid && IsWindowVisible(w)) box = w;
    }
    return box != nullptr;
  }, 5000);
  if (box && text) *text = RemoteWindowText(GetDlgItem(box, 0xFFFF));  // the box's static text
  return box && PostMessageA(box, WM_COMMAND, button, 0);
}

std::string StatusOf(HWND window) { return RemoteWindowText(GetDlgItem(window, host::ID_STATUS)); }

// "Clear history and buffers" from the notification-area menu, answered
// with `answer`. The host in front before its menu opens, and settled
// there: its menu then takes the foreground from itself, which moves no X
// focus, and no late focus event of an earlier change (the start's, the
// message box's) can cancel the menu.
bool ClearFromMenu(HWND window, DWORD pid, int answer) {
  FocusAndSettle(window, nullptr);
  PostMessageA(window, host::UWM_TRAY, 1, WM_RBUTTONUP);
  if (!PumpUntil([&] { return MenuStateOf(window).ready(); }, 4000)) return false;
  InjectTap('H');
  return AnswerMessageBox(pid, answer);
}

class KeptStores : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempFolder("corvella-kept");
    WriteBytes(dir_ + "host.ini", "[Corvella]\r\n");
    stores_ = dir_ + host::STORES_FILE_NAME;
  }
  // The editor in front with the keyboard, and its own X focus event read
  // (GetCursorPos asks the X server: every event sent before is here after).
  bool FocusEditor() {
    editor_.Focus();
    POINT ignored;
    GetCursorPos(&ignored);
    return PumpUntil([&] { return GetForegroundWindow() == GetAncestor(editor_.edit(), GA_ROOT); });
  }
  // Pastes store `index` into the editor and says whether every character came.
  bool Pastes(std::size_t index, const std::u16string& expected) {
    SetWindowTextW(editor_.edit(), L"");
    if (!FocusEditor()) return false;
    CapsChord(PasteKey(index));
    return PumpUntil([&] { return WideTextOf(editor_.edit()) == textconv::Wide(expected); }, 4000);
  }
  std::string dir_, stores_;
  EditApp editor_;
};

TEST_F(KeptStores, EveryStoreSurvivesAKillAndAGracefulExit) {
  host::StoresKeeper seed(Wide(stores_));
  std::string error;
  ASSERT_TRUE(seed.Save(EveryStore(), error)) << error;

  // Buffer 1 filled by Caps+H after the start: its old text becomes the
  // newest history entry, the others one older, the oldest goes.
  const std::u16string stored = u"stored after the start \u03a9 \u6f22 \U0001F680";
  StoresSnapshot expected = EveryStore();
  for (std::size_t age = 8; age > 0; --age) expected.slots[9 + age] = expected.slots[9 + age - 1];
  expected.slots[9] = expected.slots[0];
  expected.slots[0] = stored;

  bool restoredAtStart = false, writtenSoon = false;
  StoresSnapshot onDisk;
  const ProgramRun killed = RunHost(HiddenArg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HiddenHostWindowOf(pi);
    if (!window) return;
    restoredAtStart = PumpUntil([&] { return ListItem(GetDlgItem(window, host::ID_BUFFERS), 0) == "1   buffer one"; });
    SetWindowTextW(editor_.edit(), textconv::Wide(stored).c_str());
    FocusEditor();
    editor_.SelectAll();
    CapsChord('H');
    // Written soon after the change, with no exit to prompt it.
    writtenSoon = PumpUntil([&] { return Peek(stores_, onDisk) && onDisk == expected; }, 5000);
    if (!writtenSoon) {
      printf("  buffer 1 shows %s\n", ListItem(GetDlgItem(window, host::ID_BUFFERS), 0).c_str());
      for (const std::string& line : HostLogTail(window, 5)) printf("  host log: %s\n", line.c_str());
    }
    // Killed as a crash or the task manager would end it: no exit code runs.
    TerminateProcess(pi.hProcess, 9);
  });
  EXPECT_TRUE(restoredAtStart);
  EXPECT_EQ(killed.exitCode, 9u);
  ASSERT_TRUE(writtenSoon) << "the change did not reach " << stores_;
  EXPECT_FALSE(Exists(stores_ + ".new"));

  // A fresh start has every store back, each pasted whole.
  const std::u16string last = u"the last change before Exit \u2713";
  const ProgramRun graceful = RunHost(HiddenArg(dir_), [&](const PROCESS_INFORMATION& pi) {
    if (!HiddenHostWindowOf(pi)) return;
    for (std::size_t i = 0; i < host::STORE_COUNT; ++i) {
      SCOPED_TRACE("store " + std::to_string(host::StoreIdAt(i)));

      EXPECT_TRUE(Pastes(i, *expected.slots[i])) << "editor: " << WideTextOf(editor_.edit()).size() << " units";
    }
    // A change and at once Exit: written at exit, not lost with the timer.
    SetWindowTextW(editor_.edit(), textconv::Wide(last).c_str());
    FocusEditor();
    editor_.SelectAll();
    HWND window = HiddenHostWindowOf(pi);
    CapsChord('L');  // copied into buffer 4
    PumpUntil([&] { return ListItem(GetDlgItem(window, host::ID_BUFFERS), 3).find("the last change") != std::string::npos; });
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(graceful.exitCode, 0u);
  for (std::size_t age = 8; age > 0; --age) expected.slots[9 + age] = expected.slots[9 + age - 1];
  expected.slots[9] = expected.slots[3];
  expected.slots[3] = last;
  ASSERT_TRUE(Peek(stores_, onDisk));
  for (std::size_t i = 0; i < host::STORE_COUNT; ++i)
    EXPECT_EQ(onDisk.slots[i], expected.slots[i]) << "store " << host::StoreIdAt(i) << ": "
                                                  << (onDisk.slots[i] ? onDisk.slots[i]->size() : 0) << " units kept";
}

// A store chosen from a menu is pasted whole into the application that had
// the keyboard, in another process than the host: the paste waits until
// that application is in front again (under Wine a moment after the host
// hands it back), since the library gives its text only to the process in
// front, and every buffer kept comes back through the menu too. (The nine
// history texts come back through Caps+1 … 9, above: Caps+F1 is the history
// window over the archive, tested in history_window_wine_test.cpp.)
TEST_F(KeptStores, AStoreChosenFromAMenuIsPastedIntoTheApplicationInFront) {
  host::StoresKeeper seed(Wide(stores_));
  std::string error;
  ASSERT_TRUE(seed.Save(EveryStore(), error)) << error;
  const struct {
    WORD hotKey, choice;
    std::size_t index;
  } rows[] = {{VK_F2, '3', 2}, {VK_F2, '2', 1}, {VK_F2, '1', 0}, {VK_F2, '9', 8}};
  const ProgramRun run = RunHost(HiddenArg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HiddenHostWindowOf(pi);
    if (!window) return;
    for (const auto& row : rows) {
      SCOPED_TRACE("store " + std::to_string(host::StoreIdAt(row.index)));
      SetWindowTextW(editor_.edit(), L"");
      ASSERT_TRUE(FocusEditor());
      CapsChord(row.hotKey);
      ASSERT_TRUE(PumpUntil([&] { return MenuStateOf(window).ready(); }, 4000));
      InjectTap(row.choice);
      EXPECT_TRUE(PumpUntil([&] { return WideTextOf(editor_.edit()) == textconv::Wide(*EveryStore().slots[row.index]); }, 4000))
          << WideTextOf(editor_.edit()).size() << " units arrived";
      PumpUntil([&] { return !MenuStateOf(window).visible; });
    }
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(run.exitCode, 0u);
}

// Another program holding the file (a backup, a scanner) makes the move
// over it fail; the change is written once the file is free again.
TEST_F(KeptStores, AWriteRefusedWhileAnotherProgramHoldsTheFileIsMadeLater) {
  host::StoresKeeper seed(Wide(stores_));
  std::string error;
  ASSERT_TRUE(seed.Save(EveryStore(), error)) << error;
  const std::u16string stored = u"stored while the file was held Σ";
  bool refused = false, writtenLater = false, said = false;
  const ProgramRun run = RunHost(HiddenArg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HiddenHostWindowOf(pi);
    if (!window) return;
    HANDLE held = CreateFileA(stores_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) return;
    SetWindowTextW(editor_.edit(), textconv::Wide(stored).c_str());
    FocusEditor();
    editor_.SelectAll();
    CapsChord('H');
    const auto logged = [&](const char* part) {
      for (const std::string& line : HostLogTail(window, 4))
        if (line.find(part) != std::string::npos) return true;
      return false;
    };
    refused = PumpUntil([&] { return logged("trying again"); }, 5000);
    CloseHandle(held);
    StoresSnapshot onDisk;
    writtenLater = PumpUntil([&] { return Peek(stores_, onDisk) && onDisk.slots[0] == stored; }, 5000);
    said = PumpUntil([&] { return logged("saved to"); });
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(refused) << "the held file did not refuse the write";
  EXPECT_TRUE(writtenLater);
  EXPECT_TRUE(said);
  EXPECT_FALSE(Exists(stores_ + ".new"));
}

// Two starts in a row that find the file unreadable: each moves it aside
// under a name of its own, the status line says which, and the first copy
// is still there beside the second.
TEST_F(KeptStores, EachUnreadableFileIsMovedAsideUnderItsOwnNameAndTheHostStartsEmpty) {
  std::string foreign, error;
  ASSERT_TRUE(host::SealForUser(host::SerializeStores(EveryStore()), "another user's or program's entropy", foreign,
                                error))
      << error;
  const struct {
    const char* name;
    std::string bytes;
    std::string aside;
  } rows[] = {
      {"garbage", "this is not what the host writes", stores_ + ".bad"},
      {"sealed with other entropy", host::WrapStoresFile(foreign), stores_ + ".bad.1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WriteBytes(stores_, row.bytes);
    std::string status, newest;
    const ProgramRun run = RunHost(Arg(dir_), [&](const PROCESS_INFORMATION& pi) {
      HWND window = HostWindowOf(pi);
      if (!window) return;
      PumpUntil([&] {
        return (status = RemoteWindowText(GetDlgItem(window, host::ID_STATUS))).find("moved aside") != std::string::npos;
      });
      newest = ListItem(GetDlgItem(window, host::ID_HISTORY), 0);
      PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
    });
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(status.find("Hot keys on"), std::string::npos) << status;
    EXPECT_NE(status.find("moved aside to " + row.aside + "."), std::string::npos) << status;
    EXPECT_EQ(newest, "1   (empty)");
    // Nothing was stored, so nothing was written in its place.
    EXPECT_FALSE(Exists(stores_));
  }
  for (const auto& row : rows) EXPECT_EQ(ReadFileBytes(row.aside), row.bytes) << row.name;
}

TEST_F(KeptStores, CheckBoxesFollowAndWriteTheIniKeys) {
  WriteBytes(dir_ + "host.ini", "[Corvella]\r\nRestoreClipboard=0\r\nRememberStores=0\r\n");
  const std::string ini = dir_ + "host.ini";
  UINT restoreAtStart = 99, rememberAtStart = 99;
  bool written = false, removed = false, restoreSaved = false;
  const ProgramRun run = RunHost(Arg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HostWindowOf(pi);
    if (!window) return;
    HWND restore = GetDlgItem(window, host::ID_RESTORE_CLIPBOARD), remember = GetDlgItem(window, host::ID_REMEMBER_STORES);
    restoreAtStart = static_cast<UINT>(SendMessageA(restore, BM_GETCHECK, 0, 0));
    rememberAtStart = static_cast<UINT>(SendMessageA(remember, BM_GETCHECK, 0, 0));
    SendMessageA(remember, BM_CLICK, 0, 0);
    written = PumpUntil([&] { return IniValue(ini, "RememberStores") == "1" && Exists(stores_); });
    SendMessageA(remember, BM_CLICK, 0, 0);
    removed = PumpUntil([&] { return IniValue(ini, "RememberStores") == "0" && !Exists(stores_); });
    SendMessageA(restore, BM_CLICK, 0, 0);
    restoreSaved = PumpUntil([&] { return IniValue(ini, "RestoreClipboard") == "1"; });
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(restoreAtStart, static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(rememberAtStart, static_cast<UINT>(BST_UNCHECKED));
  EXPECT_TRUE(written) << "turning RememberStores on writes the file";
  EXPECT_TRUE(removed) << "turning RememberStores off deletes the file";
  EXPECT_TRUE(restoreSaved);
  EXPECT_FALSE(Exists(stores_)) << "kept off, nothing written at exit";

  // The defaults, with no keys: both on.
  WriteBytes(ini, "[Corvella]\r\n");
  const ProgramRun defaults = RunHost(Arg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HostWindowOf(pi);
    if (!window) return;
    restoreAtStart = static_cast<UINT>(SendMessageA(GetDlgItem(window, host::ID_RESTORE_CLIPBOARD), BM_GETCHECK, 0, 0));
    rememberAtStart = static_cast<UINT>(SendMessageA(GetDlgItem(window, host::ID_REMEMBER_STORES), BM_GETCHECK, 0, 0));
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(defaults.exitCode, 0u);
  EXPECT_EQ(restoreAtStart, static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(rememberAtStart, static_cast<UINT>(BST_CHECKED));
}

TEST_F(KeptStores, ClearEmptiesEveryStoreAndTheFileOnlyOnceConfirmed) {
  host::StoresKeeper seed(Wide(stores_));
  std::string error;
  ASSERT_TRUE(seed.Save(EveryStore(), error)) << error;
  StoresSnapshot afterNo, afterYes;
  bool keptOnNo = false, emptiedOnYes = false;
  std::string bufferAfterYes;
  const ProgramRun run = RunHost(Arg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HostWindowOf(pi);
    if (!window) return;
    for (const int answer : {IDNO, IDYES}) {
      if (!ClearFromMenu(window, pi.dwProcessId, answer)) return;
      if (answer == IDNO) {
        keptOnNo = PumpUntil([&] { return !MenuStateOf(window).visible; }) &&
                   ListItem(GetDlgItem(window, host::ID_BUFFERS), 0) == "1   buffer one" && Peek(stores_, afterNo);
      } else {
        emptiedOnYes = PumpUntil([&] { return Peek(stores_, afterYes) && afterYes.empty(); }, 4000);
        bufferAfterYes = ListItem(GetDlgItem(window, host::ID_BUFFERS), 0);
      }
    }
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_TRUE(keptOnNo);
  EXPECT_EQ(afterNo, EveryStore());
  EXPECT_TRUE(emptiedOnYes);
  EXPECT_EQ(bufferAfterYes, "1   (empty)");
}

// The file held without sharing by another process (file_holder) from
// after the host read it: no read, replace, rename or delete gets through.
std::unique_ptr<ChildProcess> HoldFile(const std::string& path) {
  auto holder = std::make_unique<ChildProcess>("file_holder.exe", "\"" + path + "\"", true);
  return holder->ready() ? std::move(holder) : nullptr;
}

// Cleared while another program holds the file: the user reads in the
// status line that the kept copy is not emptied yet, a marker keeps every
// start from reading it, and once the holder lets go the file is emptied
// and the marker goes.
TEST_F(KeptStores, AClearWhileAnotherProgramHoldsTheFileIsFinishedOnceItIsFree) {
  host::StoresKeeper seed(Wide(stores_));
  std::string error;
  ASSERT_TRUE(seed.Save(EveryStore(), error)) << error;
  const std::string marker = stores_ + host::STORES_CLEARED_SUFFIX;
  std::string waiting, done;
  bool held = false, marked = false, emptied = false, markerGone = false;
  const ProgramRun run = RunHost(Arg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HostWindowOf(pi);
    if (!window) return;
    std::unique_ptr<ChildProcess> holder = HoldFile(stores_);
    if (!(held = holder != nullptr) || !ClearFromMenu(window, pi.dwProcessId, IDYES)) return;
    PumpUntil([&] { return (waiting = StatusOf(window)).find("could not be emptied yet") != std::string::npos; });
    marked = Exists(marker);
    EXPECT_EQ(holder->Release(), 0);
    StoresSnapshot onDisk;
    emptied = PumpUntil([&] { return Peek(stores_, onDisk) && onDisk.empty(); }, 5000);
    PumpUntil([&] { return (done = StatusOf(window)).find("is emptied now") != std::string::npos; });
    markerGone = !Exists(marker);
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(run.exitCode, 0u);
  ASSERT_TRUE(held);
  EXPECT_TRUE(SaysWithReason(
      waiting, "History and buffers cleared, but the kept copy in " + stores_ + " could not be emptied yet ",
      ". It is tried again every second, and no start reads it meanwhile."))
      << waiting;
  EXPECT_TRUE(marked);
  EXPECT_TRUE(emptied) << "the held file was not emptied once free";
  EXPECT_EQ(done, stores_ + " is emptied now: the cleared history and buffers are gone from it.");
  EXPECT_TRUE(markerGone);
}

// Cleared, then Exit while the file is still held: the old texts stay in
// the file, but the next start does not read them; it empties the file.
TEST_F(KeptStores, AClearThatCouldNotEmptyTheFileBeforeExitNeverComesBack) {
  host::StoresKeeper seed(Wide(stores_));
  std::string error;
  ASSERT_TRUE(seed.Save(EveryStore(), error)) << error;
  const std::string marker = stores_ + host::STORES_CLEARED_SUFFIX;
  std::unique_ptr<ChildProcess> holder;
  std::string waiting;
  const ProgramRun cleared = RunHost(Arg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HostWindowOf(pi);
    if (!window || !(holder = HoldFile(stores_)) || !ClearFromMenu(window, pi.dwProcessId, IDYES)) return;
    PumpUntil([&] { return (waiting = StatusOf(window)).find("could not be emptied yet") != std::string::npos; });
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(cleared.exitCode, 0u) << "a message box at exit?";
  ASSERT_NE(holder, nullptr);
  EXPECT_NE(waiting.find("no start reads it"), std::string::npos) << waiting;
  EXPECT_EQ(holder->Release(), 0);
  StoresSnapshot onDisk;
  ASSERT_TRUE(Peek(stores_, onDisk));
  EXPECT_EQ(onDisk, EveryStore()) << "the write went through after all: this test shows nothing";
  EXPECT_TRUE(Exists(marker));

  std::string buffer, newest, status;
  const ProgramRun again = RunHost(Arg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HostWindowOf(pi);
    if (!window) return;
    buffer = ListItem(GetDlgItem(window, host::ID_BUFFERS), 0);
    newest = ListItem(GetDlgItem(window, host::ID_HISTORY), 0);
    status = StatusOf(window);
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(again.exitCode, 0u);
  EXPECT_EQ(buffer, "1   (empty)");
  EXPECT_EQ(newest, "1   (empty)");
  EXPECT_NE(status.find("Hot keys on"), std::string::npos) << status;
  ASSERT_TRUE(Peek(stores_, onDisk));
  EXPECT_TRUE(onDisk.empty());
  EXPECT_FALSE(Exists(marker));
}

// Keeping turned off while the file is held: it cannot go yet, the user
// reads so, and a later start, even one with keeping on again, does not
// read what it held.
TEST_F(KeptStores, KeepingTurnedOffWhileTheFileIsHeldIsFinishedByTheNextStart) {
  host::StoresKeeper seed(Wide(stores_));
  std::string error;
  ASSERT_TRUE(seed.Save(EveryStore(), error)) << error;
  const std::string ini = dir_ + "host.ini", marker = stores_ + host::STORES_CLEARED_SUFFIX;
  std::unique_ptr<ChildProcess> holder;
  std::string waiting;
  const ProgramRun off = RunHost(Arg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HostWindowOf(pi);
    if (!window || !(holder = HoldFile(stores_))) return;
    SendMessageA(GetDlgItem(window, host::ID_REMEMBER_STORES), BM_CLICK, 0, 0);
    PumpUntil([&] { return (waiting = StatusOf(window)).find("could not be removed yet") != std::string::npos; });
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(off.exitCode, 0u);
  ASSERT_NE(holder, nullptr);
  EXPECT_TRUE(SaysWithReason(waiting, "Keeping is off, but " + stores_ + " could not be removed yet ",
                             ". It is tried again every second, and no start reads it meanwhile."))
      << waiting;
  EXPECT_EQ(IniValue(ini, "RememberStores"), "0");
  EXPECT_EQ(holder->Release(), 0);
  EXPECT_TRUE(Exists(stores_));
  EXPECT_TRUE(Exists(marker));

  // Keeping on again by hand before the next start.
  WriteBytes(ini, "[Corvella]\r\nRememberStores=1\r\n");
  std::string buffer;
  const ProgramRun again = RunHost(Arg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HostWindowOf(pi);
    if (!window) return;
    buffer = ListItem(GetDlgItem(window, host::ID_BUFFERS), 0);
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_EQ(again.exitCode, 0u);
  EXPECT_EQ(buffer, "1   (empty)");
  StoresSnapshot onDisk;
  EXPECT_TRUE(!Exists(stores_) || (Peek(stores_, onDisk) && onDisk.empty()));
  EXPECT_FALSE(Exists(marker));
}

// Not even the marker can be written (a folder has its name): the status
// line says that the old texts would come back, and so does a message box
// at exit, the last moment the user can still delete the file.
TEST_F(KeptStores, AClearThatCannotBeMarkedEitherIsWarnedOfAtExit) {
  host::StoresKeeper seed(Wide(stores_));
  std::string error;
  ASSERT_TRUE(seed.Save(EveryStore(), error)) << error;
  const std::string marker = stores_ + host::STORES_CLEARED_SUFFIX;
  ASSERT_TRUE(CreateDirectoryA(marker.c_str(), nullptr));
  std::unique_ptr<ChildProcess> holder;
  std::string waiting, warning;
  bool answered = false;
  const ProgramRun run = RunHost(Arg(dir_), [&](const PROCESS_INFORMATION& pi) {
    HWND window = HostWindowOf(pi);
    if (!window || !(holder = HoldFile(stores_)) || !ClearFromMenu(window, pi.dwProcessId, IDYES)) return;
    PumpUntil([&] { return (waiting = StatusOf(window)).find("could not be emptied yet") != std::string::npos; });
    PostMessageA(window, WM_COMMAND, host::IDM_EXIT, 0);
    answered = AnswerMessageBox(pi.dwProcessId, IDOK, &warning);
  });
  EXPECT_EQ(run.exitCode, 0u);
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->Release(), 0);
  EXPECT_NE(waiting.find("if the host ends first, the next start reads the old texts again (" + marker +
                         " could not be written"),
            std::string::npos)
      << waiting;
  EXPECT_TRUE(answered) << "no message box at exit";
  EXPECT_NE(warning.find("The history and the buffers were cleared, but " + stores_ + " could not be emptied"),
            std::string::npos)
      << warning;
  EXPECT_NE(warning.find("unless " + stores_ + " is deleted first"), std::string::npos) << warning;
  RemoveDirectoryA(marker.c_str());
}

}  // namespace
