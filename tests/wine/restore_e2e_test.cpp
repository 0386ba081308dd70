// Restoring the user's clipboard on the real platform, with real processes:
// the shipped DLL in a host that forwards every clipboard change, the paste's
// target in a process of its own (reading at once, late, or never), a second
// clipboard listener in another, and another program copying meanwhile. The
// user's DIB image, registered format and Unicode text are compared byte for
// byte afterwards. Owners in processes of their own put content at the limit
// of the copy, or render their delayed formats slowly or never, or hang.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/clipboard_peer.h"
#include "tests/support/hook_api.h"
#include "tests/support/hook_suite.h"
#include "tests/support/peer_content.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;

HookApi api;

// The limit of the library's copy, as hook/restore.h documents it.
constexpr size_t COPY_LIMIT = size_t(16) << 20;
// The library's documented wait for a paste that nobody takes.
constexpr DWORD RESTORE_WAIT_MS = 2000;
// The most a command waits on the clipboard's owner: its first answer and
// the copy (CLIPBOARD_OWNER_TIMEOUT_MS + CLIPBOARD_COPY_TIMEOUT_MS).
constexpr DWORD OWNER_WAIT_BOUND_MS = 100 + 400;
// The clipboard peer's slow owner: each of its two renders takes this long.
constexpr DWORD SLOW_RENDER_MS = 3000;

using Peer = ClipboardPeer;

// Runs the helper with `args` to its end; its exit code, or -1.
int RunToEnd(const std::string& args) {
  std::string command = "\"" + Beside("clipboard_peer.exe") + "\" " + args;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return -1;
  DWORD code = static_cast<DWORD>(-1);
  PumpUntil([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, 10000);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

std::wstring WideText(HWND window) { return TargetText(window); }

double Milliseconds() {
  LARGE_INTEGER t, frequency;
  QueryPerformanceCounter(&t);
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * double(t.QuadPart) / double(frequency.QuadPart);
}

using Content = std::map<UINT, std::string>;

HGLOBAL Block(const std::string& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (block && !bytes.empty()) {
    memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
  }
  return block;
}

bool Put(HWND owner, const Content& content) {
  if (!OpenClipboard(owner)) return false;
  EmptyClipboard();
  bool ok = true;
  for (const auto& entry : content) ok = SetClipboardData(entry.first, Block(entry.second)) != nullptr && ok;
  CloseClipboard();
  return ok;
}

// The bytes a reader gets for each of `formats` now; "<none>" for none. The
// test reads with a window of its own: a reader with none could not be told
// from the paste.
HWND reader = nullptr;

Content Read(const Content& formats) {
  Content out;
  if (!PumpUntil([] { return OpenClipboard(reader) != FALSE; })) return out;
  for (const auto& entry : formats) {
    HANDLE block = GetClipboardData(entry.first);
    const char* data = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
    out[entry.first] = data ? std::string(data, GlobalSize(block)) : "<none>";
    if (data) GlobalUnlock(block);
  }
  CloseClipboard();
  return out;
}

std::wstring ClipboardWideText() {
  std::wstring out = L"<none>";
  if (!PumpUntil([] { return OpenClipboard(reader) != FALSE; })) return out;
  HANDLE block = GetClipboardData(CF_UNICODETEXT);
  if (const wchar_t* data = block ? static_cast<const wchar_t*>(GlobalLock(block)) : nullptr) {
    out = data;
    GlobalUnlock(block);
  }
  CloseClipboard();
  return out;
}

std::string Utf16(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(wchar_t));
}

// What the user had: a 2x1 32-bit DIB, a registered format and Unicode text.
Content UserContent() {
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = 2;
  header.biHeight = 1;
  header.biPlanes = 1;
  header.biBitCount = 32;
  header.biCompression = BI_RGB;
  std::string dib(reinterpret_cast<const char*>(&header), sizeof header);
  dib += std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
  return {{CF_DIB, dib},
          {RegisterClipboardFormatA("HTML Format"), "Version:0.9\r\nStartHTML:0\r\n<b>user</b>"},
          {CF_UNICODETEXT, Utf16(L"user's \u03b1\u65e5\U0001F600")}};
}

DWORD ClipboardOwnerProcess() {
  DWORD process = 0;
  if (HWND owner = GetClipboardOwner()) GetWindowThreadProcessId(owner, &process);
  return process;
}

// Whether the clipboard can be opened now: nobody else has it open. The
// open and close change nothing.
bool ClipboardFree() { return OpenClipboard(reader) && CloseClipboard(); }

// Starts a peer that owns the clipboard with `args` ("own …"), once its
// content is complete. It is the owner from its EmptyClipboard on, but its
// SetClipboardData calls and its CloseClipboard (where the system adds the
// locale and the text forms it makes) still change the sequence number
// after that: a test that takes the number must wait for the close.
std::unique_ptr<Peer> StartOwner(const std::string& args) {
  auto owner = std::make_unique<Peer>("own " + args);
  if (!owner->started() ||
      !PumpUntil([&] { return ClipboardOwnerProcess() == owner->id() && ClipboardFree(); }, 10000))
    return nullptr;
  return owner;
}

// How long the calling thread's message loop is held at a time: another
// thread posts a message to a window of this thread over and over and keeps
// the longest wait until the loop has dispatched it — what the library's own
// posted work (the next hot key's) waits too. A message sent instead would
// be answered even by a thread blocked in a call that waits on another
// program, as Windows and Wine deliver sent messages there. A wait past
// STUCK_MS calls `stuck` (which ends whatever holds the loop), so that a
// loop that hangs makes the test fail, not hang.
class LoopWatch {
 public:
  static constexpr DWORD STUCK_MS = 10000;
  explicit LoopWatch(std::function<void()> stuck)
      : window_(MakeWindow(this)), thread_([this, stuck] {
          for (LONG round = 1; !stop_; ++round) {
            const DWORD start = GetTickCount();
            PostMessageW(window_, WM_APP, static_cast<WPARAM>(round), 0);
            bool called = false;
            while (answered_ != round && !stop_) {
              if (!called && GetTickCount() - start > STUCK_MS) {
                stuck();
                called = true;
              }
              Sleep(1);
            }
            if (answered_ == round) longest_ = std::max<DWORD>(longest_, GetTickCount() - start);
            Sleep(5);
          }
        }) {}
  ~LoopWatch() {
    Stop();
    DestroyWindow(window_);
  }
  // The longest wait so far, the watching ended.
  DWORD Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return longest_;
  }

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) {
      auto* self = reinterpret_cast<LoopWatch*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self) self->answered_ = static_cast<LONG>(wParam);
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  static HWND MakeWindow(LoopWatch* self) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvellaLoopWatch";
    RegisterClassW(&wc);  // fails harmlessly when the class is there already
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    return window;
  }

  HWND window_;
  std::atomic<bool> stop_{false};
  std::atomic<LONG> answered_{0};
  std::atomic<DWORD> longest_{0};
  std::thread thread_;
};

std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class Restore : public AttachedHookTest<api> {
 protected:
  void Attached() override {
    reader = host.window();
    host.onClipboardUpdate = [this] {
      ++updates;
      api.ClipBoardUpdated();
    };
    api.SetClipboardRestore(true);
  }

  // The user's content with `format` holding `bytes` as well: Caps+Q in a
  // target upper-cases its text, and the clipboard is left as the command
  // left it, since nothing was copied to give back.
  void ExpectNothingRestoredWith(UINT format, const std::string& bytes) {
    Content content = UserContent();
    content[format] = bytes;
    ASSERT_TRUE(Put(host.window(), content));
    Peer target("target abc 0");
    HWND window = StartTarget(target);
    ASSERT_NE(window, nullptr);
    CapsChord('Q');
    EXPECT_TRUE(PumpUntil([&] { return WideText(window) == L"ABC"; }));
    PumpFor(RESTORE_WAIT_MS + 300);
    EXPECT_EQ(ClipboardWideText(), L"ABC") << "left as the command left it";
  }

  // Starts a clipboard listener (`part` listen or monitor) that logs to
  // `log`, and waits until it has read `content`, put there again until it
  // does.
  std::unique_ptr<Peer> StartListening(const std::string& part, const std::string& log, const Content& content) {
    DeleteFileA(log.c_str());
    auto listener = std::make_unique<Peer>(part + " \"" + log + "\"");
    if (!listener->started()) return nullptr;
    for (int round = 0; round < 50; ++round)
      if (Put(host.window(), content) && PumpUntil([&] { return !Lines(log).empty(); }, 100)) return listener;
    return nullptr;
  }

  int updates = 0;  // clipboard changes the host heard of
};

struct Road {
  const char* name;
  int pasteDelay;       // -1: the target never reads
  bool listener;        // a second listener reads every change first
  bool newerCopy;       // another program copies before the restore
  const wchar_t* pasted;
  bool restored;
};

class RestoreRoads : public Restore, public ::testing::WithParamInterface<Road> {};

TEST_P(RestoreRoads, TheUsersClipboardComesBackAfterThePasteOnly) {
  const Road& road = GetParam();
  const std::string log = Beside("restore_listener_" + std::string(road.name) + ".log");
  const Content before = UserContent();
  ASSERT_TRUE(Put(host.window(), before));
  std::unique_ptr<Peer> listener;
  if (road.listener) {
    listener = StartListening("listen", log, before);
    ASSERT_TRUE(listener) << "the listener never listened";
  }

  Peer target("target abc " + std::to_string(road.pasteDelay));
  HWND window = StartTarget(target);
  ASSERT_NE(window, nullptr);
  CapsChord('Q');
  // (A target that pastes at once may show its paste before a poll sees the cut.)
  // A loaded machine makes the target's process slow to answer.
  ASSERT_TRUE(PumpUntil([&] { return WideText(window) != L"abc"; }, 10000))
      << "the target never cut; in front " << GetForegroundWindow() << " target " << window << " focused "
      << GetWindowLongPtrW(window, GWLP_USERDATA) << " caps " << CapsLockToggled() << " held " << api.GetClipState();
  if (road.newerCopy) {
    PumpUntil([] { return GetClipboardOwner() != nullptr && LibraryOwnsClipboard(); });
    ASSERT_EQ(RunToEnd("copy newer"), 0);
  }
  const int updatesAtPaste = road.pasted && PumpUntil([&] { return WideText(window) == road.pasted; }, 5000) ? updates : -1;
  if (road.pasted) EXPECT_NE(updatesAtPaste, -1) << "the target never pasted";
  if (road.restored) {
    EXPECT_TRUE(PumpUntil([&] { return Read(before) == before; }, RESTORE_WAIT_MS + 3000))
        << "not given back byte for byte";
    // The system makes the image's GDI form again from the DIB given back.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    // The restore is one change of the clipboard, heard once by the host
    // (the paste's read and the restore's own blocks are no changes of theirs).
    if (road.pasted) {
      PumpFor(100);
      EXPECT_EQ(updates - updatesAtPaste, 1);
    }
  } else {
    PumpFor(RESTORE_WAIT_MS + 300);
    EXPECT_EQ(ClipboardWideText(), L"newer");
  }
  if (!road.pasted) EXPECT_EQ(WideText(window), L"");
  if (road.listener) {
    // It read every change; the command's text gave it nothing.
    const auto lines = Lines(log);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "none"), lines.end()) << "the listener was taken for the paste";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreRoads,
                         ::testing::Values(Road{"ReadAtOnce", 0, false, false, L"ABC", true},
                                           Road{"Read300msLate", 300, false, false, L"ABC", true},
                                           Road{"ListenerReadsFirst", 100, true, false, L"ABC", true},
                                           Road{"NothingReads", -1, false, false, nullptr, true},
                                           Road{"NewerCopyFirst", -1, false, true, nullptr, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pastes that read more than once, a target that reads with no window, a
// monitor that reads every change with no window before a late paste, and a
// target that holds the clipboard open for two seconds after its read: the
// paste gets the command's text, and the user's clipboard comes back.
struct Reading {
  const char* name;
  const char* how;  // clipboard_peer's target: how its paste reads
  int pasteDelay;
  bool monitor;
};

class RestoreReadings : public Restore, public ::testing::WithParamInterface<Reading> {};

TEST_P(RestoreReadings, ThePasteGetsTheCommandsTextAndTheClipboardComesBack) {
  const Reading& c = GetParam();
  const Content before = UserContent();
  ASSERT_TRUE(Put(host.window(), before));
  std::unique_ptr<Peer> monitor;
  if (c.monitor) {
    monitor = StartListening("monitor", Beside("restore_monitor_" + std::string(c.name) + ".log"), before);
    ASSERT_TRUE(monitor) << "the monitor never listened";
  }
  Peer target("target abc " + std::to_string(c.pasteDelay) + " " + c.how);
  HWND window = StartTarget(target);
  ASSERT_NE(window, nullptr);
  CapsChord('Q');
  EXPECT_TRUE(PumpUntil([&] { return WideText(window) == L"ABC"; }, 5000)) << "pasted " << WideText(window).size()
                                                                            << " characters, not the command's text";
  const double pasted = Milliseconds();
  EXPECT_TRUE(PumpUntil([&] { return Read(before) == before; }, RESTORE_WAIT_MS + 3000)) << "not given back";
  printf("   %s: the clipboard back %.0f ms after the paste's last read\n", c.name, Milliseconds() - pasted);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreReadings,
                         ::testing::Values(Reading{"TextThenUnicode", "twice", 0, false},
                                           Reading{"ListedThenUnicode", "listed", 0, false},
                                           Reading{"WindowlessTarget", "windowless", 0, false},
                                           Reading{"WindowlessMonitorFirst", "once", 30, true},
                                           Reading{"HeldTwoSeconds", "hold", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two commands on "abc def" in a target that pastes 120 ms late and works
// 30 ms after each paste without taking messages: the second command starts
// while the first paste is on its way. Each paste gets its own result, and
// the user's clipboard comes back after both.
TEST_F(Restore, TwoCommandsCloseTogetherInABusyTarget) {
  for (WORD second : {WORD('Q'), WORD('A')}) {
    SCOPED_TRACE(static_cast<char>(second));
    const Content before = UserContent();
    ASSERT_TRUE(Put(host.window(), before));
    Peer target("target \"abc def\" 120 busy");
    HWND window = StartTarget(target);
    ASSERT_NE(window, nullptr);
    const DWORD sequence = GetClipboardSequenceNumber();
    CapsChord('Q');
    // The second chord once the first command has its cut and has offered
    // its text, while the target waits to paste it.
    ASSERT_TRUE(PumpUntil([&] { return GetClipboardSequenceNumber() - sequence >= 2; }, 5000))
        << "the target never cut";
    CapsChord(second);
    EXPECT_TRUE(PumpUntil([&] { return WideText(window) == L"ABC DEF"; }, 5000))
        << "the document holds " << WideText(window).size() << " characters, not ABC DEF";
    EXPECT_TRUE(PumpUntil([&] { return Read(before) == before; }, RESTORE_WAIT_MS + 3000)) << "not given back";
  }
}

TEST_F(Restore, PrivateContentIsNeverCopied) {
  ExpectNothingRestoredWith(RegisterClipboardFormatA("ExcludeClipboardContentFromMonitorProcessing"),
                            std::string(4, '\0'));
}

TEST_F(Restore, PastTheLimitNothingIsCopiedAndNothingRestored) {
  ExpectNothingRestoredWith(RegisterClipboardFormatA("Corvella Big"), std::string(COPY_LIMIT, 'b'));
}

// The limit counts the owner's block only, not the formats the system makes
// from it, at the limit and just over it; the owner is another process.
struct AtTheLimit {
  const char* name;
  const char* kind;  // the peer's: "text" (size in characters) or "dib" (in bytes)
  size_t size;
  bool restored;
};

class RestoreAtTheLimit : public Restore, public ::testing::WithParamInterface<AtTheLimit> {};

TEST_P(RestoreAtTheLimit, OnlyTheOwnersBlockCounts) {
  const AtTheLimit& row = GetParam();
  const bool text = std::string(row.kind) == "text";
  const UINT format = text ? CF_UNICODETEXT : CF_DIB;
  const std::string block = text ? peer::OwnerText(row.size) : peer::OwnerImage(row.size);
  auto owner = StartOwner(std::string(row.kind) + " " + std::to_string(row.size) + " now");
  ASSERT_NE(owner, nullptr);
  Peer target("target abc 0");
  HWND window = StartTarget(target);
  ASSERT_NE(window, nullptr);
  LoopWatch watch([] {});
  CapsChord('Q');
  EXPECT_TRUE(PumpUntil([&] { return WideText(window) == L"ABC"; }, 10000)) << "the command did nothing";
  // How near the copy of 16 MiB comes to the bound on waiting for it:
  // printed, never asserted.
  printf("%s: the host's message loop held at most %lu ms at a time\n", row.name,
         static_cast<unsigned long>(watch.Stop()));
  if (row.restored) {
    EXPECT_TRUE(PumpUntil([&] { return Read({{format, ""}})[format] == block; }, RESTORE_WAIT_MS + 3000))
        << "not given back byte for byte";
  } else {
    PumpFor(RESTORE_WAIT_MS + 300);
    // Compared without printing: a failure would print 16 MiB.
    EXPECT_TRUE(ClipboardWideText() == L"ABC") << "not left as the command left it";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreAtTheLimit,
                         ::testing::Values(AtTheLimit{"TextAtTheLimit", "text", COPY_LIMIT / 2 - 1, true},
                                           AtTheLimit{"TextOneCharacterOver", "text", COPY_LIMIT / 2, false},
                                           AtTheLimit{"ImageAtTheLimit", "dib", COPY_LIMIT, true},
                                           AtTheLimit{"ImageOneByteOver", "dib", COPY_LIMIT + 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Owners that render slowly (three seconds for each of two formats), never
// return from a render, or hang altogether: Caps+Q keeps the host's thread
// busy no longer than the library's bound on waiting for an owner (with a
// generous margin for a loaded machine: twenty seconds and more is what an
// unbounded wait gives), and does nothing — no cut, the document and the
// user's clipboard as they were. A worker left waiting on the owner lets go
// of the clipboard once the owner is gone.
struct SlowOwner {
  const char* name;
  const char* mode;  // the peer's
  bool restoring;
};

class RestoreSlowOwners : public Restore, public ::testing::WithParamInterface<SlowOwner> {};

TEST_P(RestoreSlowOwners, TheHostIsNeverBusyPastTheBoundAndTheCommandDoesNothing) {
  const SlowOwner& row = GetParam();
  api.SetClipboardRestore(row.restoring);
  std::unique_ptr<Peer> owner = StartOwner(std::string("text 12 ") + row.mode);
  ASSERT_NE(owner, nullptr);
  const DWORD sequence = GetClipboardSequenceNumber();
  Peer target("target abc 0");
  HWND window = StartTarget(target);
  ASSERT_NE(window, nullptr);
  DWORD longest;
  {
    LoopWatch watch([&] { owner->Kill(); });
    const DWORD start = GetTickCount();
    CapsChord('Q');
    // Long enough for an application's cut that waits on the owner (five
    // seconds under Wine) to come, and for the two slow renders to end.
    PumpFor(2 * SLOW_RENDER_MS + 500);
    longest = watch.Stop();
    printf("%s: the host's message loop held at most %lu ms at a time (%lu ms watched)\n", row.name,
           static_cast<unsigned long>(longest), static_cast<unsigned long>(GetTickCount() - start));
  }
  EXPECT_LT(longest, OWNER_WAIT_BOUND_MS + 2500) << "the host's thread waited on the owner";
  EXPECT_EQ(WideText(window), L"abc") << "the document changed";
  EXPECT_EQ(ClipboardOwnerProcess(), owner->id()) << "the clipboard changed hands";
  EXPECT_EQ(GetClipboardSequenceNumber(), sequence) << "the clipboard changed";
  owner.reset();
  EXPECT_TRUE(PumpUntil(ClipboardFree, 10000))
      << "the clipboard stayed open after the owner had gone";
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreSlowOwners,
                         ::testing::Values(SlowOwner{"RendersSlowly", "slow", true},
                                           SlowOwner{"NeverReturnsFromItsRender", "hang-in-render", true},
                                           SlowOwner{"HungThread", "hang", true},
                                           SlowOwner{"HungThreadRestoringOff", "hang", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Restore, ThePasteOfAStoreGivesTheClipboardBackInTheEditControl) {
  EditApp app;
  const Content before = UserContent();
  std::string text = "stored";
  api.SetBufferData(BUFFER_ID_FIRST, &text[0]);
  ASSERT_TRUE(Put(host.window(), before));
  app.SetText("");
  app.Focus();
  CapsChord('Y');
  EXPECT_TRUE(app.WaitForText("stored"));
  EXPECT_TRUE(PumpUntil([&] { return Read(before) == before; }, RESTORE_WAIT_MS + 3000));
}

// A plug-in command as a host runs it: the library cuts and tells the host,
// which writes the answer and pastes it through the exports.
TEST_F(Restore, APlugInsAnswerGivesTheClipboardBack) {
  EditApp app;
  const Content before = UserContent();
  ASSERT_TRUE(Put(host.window(), before));
  app.SetText("abc");
  app.SelectAll();
  app.Focus();
  CapsChord(VK_F3);
  ASSERT_TRUE(PumpUntil([&] { return host.Count(UWM_SELECTION_CUT) == 1; }));
  std::string answer = "answer";
  api.SetBufferData(LIVE_CLIPBOARD_ID, &answer[0]);
  api.PasteBuffer(LIVE_CLIPBOARD_ID);
  EXPECT_TRUE(app.WaitForText("answer"));
  EXPECT_TRUE(PumpUntil([&] { return Read(before) == before; }, RESTORE_WAIT_MS + 3000));
}

// The round trip of Caps+Q with restoring off and on, beside the same cut,
// change and paste done by injected Control+X and Control+V without the
// library, timed the same way in the same run. Printed, never asserted.
TEST_F(Restore, UpperCaseRoundTripTiming) {
  EditApp app;
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  auto now = [] {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t.QuadPart;
  };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  auto msSince = [&](LONGLONG start) { return 1000.0 * double(now() - start) / double(frequency.QuadPart); };
  const Content before = UserContent();
  std::vector<double> plain, off, on, onRestored;
  for (int i = 0; i < 40; ++i) {
    // Without the library: the same cut, change and paste by hand.
    api.ClipTerm();
    ASSERT_TRUE(Put(host.window(), before));
    app.SetText("timing run");
    app.SelectAll();
    LONGLONG start = now();
    const DWORD sequence = GetClipboardSequenceNumber();
    InjectKey(VK_CONTROL, false);
    InjectTap('X');
    InjectKey(VK_CONTROL, true);
    ASSERT_TRUE(PumpUntil([&] { return GetClipboardSequenceNumber() != sequence; }));
    std::string cut = ClipboardText();
    CharUpperBuffA(&cut[0], static_cast<DWORD>(cut.size()));
    ASSERT_TRUE(SetClipboard(cut));
    InjectKey(VK_CONTROL, false);
    InjectTap('V');
    InjectKey(VK_CONTROL, true);
    ASSERT_TRUE(app.WaitForText("TIMING RUN"));
    plain.push_back(msSince(start));
    ASSERT_TRUE(api.Attach(host));

    for (bool restoring : {false, true}) {
      api.SetClipboardRestore(restoring);
      ASSERT_TRUE(Put(host.window(), before));
      app.SetText("timing run");
      app.SelectAll();
      start = now();
      CapsChord('Q');
      ASSERT_TRUE(app.WaitForText("TIMING RUN"));
      (restoring ? on : off).push_back(msSince(start));
      if (restoring) {
        ASSERT_TRUE(PumpUntil([&] { return Read(before) == before; }, RESTORE_WAIT_MS + 3000));
        onRestored.push_back(msSince(start));
      }
    }
  }
  const double base = median(plain);
  printf("Caps+Q round trip under Wine, median of %zu: plain Ctrl+X/Ctrl+V %.2f ms; restoring off %.2f ms (%.2fx); "
         "restoring on %.2f ms (%.2fx), clipboard given back after %.2f ms (%.2fx)\n",
         plain.size(), base, median(off), median(off) / base, median(on), median(on) / base, median(onRestored),
         median(onRestored) / base);
  RecordProperty("plain_ms", std::to_string(base));
  RecordProperty("off_ms", std::to_string(median(off)));
  RecordProperty("on_ms", std::to_string(median(on)));
  RecordProperty("restored_ms", std::to_string(median(onRestored)));
}

}  // namespace
