// Restoring the user's clipboard: with restoring on, a command that needs
// the clipboard for its own work gives back exactly what was there, once its
// paste has read its text and never sooner; never over a newer copy, never
// for private content or a copy past the limit, never for the user's own
// copies.
#include "tests/support/command_fixture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hook/heap.h"
#include "hook/restore.h"
#include "hook/timing.h"
#include "platform/clipboard.h"
#include "tests/support/clipboard_blocks.h"
#include "tests/support/rich_check.h"

namespace {

constexpr unsigned CF_DIB_FORMAT = 8;
constexpr unsigned CF_BITMAP_FORMAT = 2;
const plat::WindowHandle LISTENER = reinterpret_cast<plat::WindowHandle>(0x9000);

// Every format a reader finds there — the owner's and those the system
// makes from them — with the bytes a reader gets for it. (The copy holds the
// made ones as blocks of their own: the same bytes for every reader.)
using Content = std::map<unsigned, std::string>;
const plat::WindowHandle READER = reinterpret_cast<plat::WindowHandle>(0x9100);

Content Held() {
  Content out;
  std::vector<unsigned> formats = sim::ClipboardFormats();
  for (unsigned text : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
    if (plat::ClipboardFormatAvailable(text)) formats.push_back(text);
  for (unsigned format : formats) {
    if (sim::ClipboardFormatIsDelayed(format)) {
      out[format] = "<delayed>";
      continue;
    }
    out[format] = sim::ReadClipboardAs(READER, format).value_or("<none>");
  }
  return out;
}

// What the user had: a DIB image, a registered format and Unicode text.
Content PutUserContent() {
  std::string dib(40, '\0');
  dib[0] = 40;  // BITMAPINFOHEADER.biSize, then a 1x1 32-bit image
  dib[4] = dib[8] = 1;
  dib[12] = 1;
  dib[14] = 32;
  dib += std::string("\x10\x20\x30\x00", 4);
  sim::SetClipboardUnicodeText(u"user's \u03b1\U0001F600");
  sim::AddClipboardFormat(CF_DIB_FORMAT, dib);
  sim::SetClipboardRegisteredFormat("HTML Format", "Version:0.9\r\n<b>user</b>");
  return Held();
}

class Restore : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    SetClipboardRestore(true);
    sim::SetClipboardListener([this] {
      ++changes;
      ClipBoardUpdated();
    });
  }
  // The focused control holds "<abc>" with abc selected.
  static void SelectAbc() {
    sim::SetAppWideText(u"<abc>");
    sim::SelectInApp(1, 4);
  }

  // A command that needs the clipboard, and the control's text once it is done.
  struct CommandRow {
    const char* name;
    std::function<void()> run;
    std::u16string app;
  };
  // Each command run over the selected "abc" with the user's content on the
  // clipboard: the control shows its text, and the clipboard holds the
  // user's content again with no copy left kept.
  static void ExpectEachGivesTheClipboardBack(const std::vector<CommandRow>& commands) {
    for (const auto& c : commands) {
      SCOPED_TRACE(c.name);
      sim::ClearPosted();
      const Content before = PutUserContent();
      SelectAbc();
      c.run();
      sim::AdvanceTick(RESTORE_WAIT_MS);
      EXPECT_EQ(sim::AppWideText(), c.app);
      EXPECT_EQ(Held(), before);
      EXPECT_FALSE(ClipboardCopyKept());
    }
  }
  int changes = 0;
};

// The five ways a paste's read can go, each against the user's image,
// registered format and Unicode text.
struct Road {
  const char* name;
  uint32_t pasteDelay;  // when the application reads its paste
  bool listener;        // a second listener reads every change first
  bool newerCopy;       // another program copies before the restore
  uint32_t waited;      // how long the test lets pass after the hot key
  const char16_t* app;  // what the control holds then
  bool restored;
};

class RestoreRoads : public Restore, public ::testing::WithParamInterface<Road> {};

TEST_P(RestoreRoads, TheClipboardComesBackOnlyAfterThePasteAndNeverOverANewerCopy) {
  const Road& road = GetParam();
  const Content before = PutUserContent();
  SelectAbc();
  sim::DelayAppPaste(road.pasteDelay);
  if (road.listener) {
    sim::SetWindowProcess(LISTENER, 300);
    sim::SetSecondListener(LISTENER);
  }
  CapsChord('Q');
  if (road.newerCopy) sim::SetClipboardUnicodeText(u"newer");
  // Until the paste has read it, the command's text waits on the clipboard.
  if (road.pasteDelay > 0 && road.pasteDelay < RESTORE_WAIT_MS && !road.newerCopy) {
    sim::AdvanceTick(road.pasteDelay - 1);
    EXPECT_TRUE(sim::ClipboardFormatIsDelayed(CF_UNICODETEXT)) << "restored before the paste";
    EXPECT_EQ(sim::AppWideText(), u"<>");
    sim::AdvanceTick(1);
  }
  const int changesBefore = changes;
  sim::AdvanceTick(road.waited);
  EXPECT_EQ(sim::AppWideText(), road.app);
  if (road.restored) {
    EXPECT_EQ(Held(), before) << "given back byte for byte";
    EXPECT_EQ(changes - changesBefore, 1) << "one change for the restore";
  } else {
    EXPECT_EQ(WideClipboard(), u"newer");
  }
  EXPECT_FALSE(ClipboardCopyKept());
  if (road.listener) {
    // The listener found the command's text without data: it was not taken
    // for the paste.
    bool refused = false;
    for (const auto& read : sim::ClipboardReads())
      if (read.reader == LISTENER && read.format == CF_UNICODETEXT && !read.gotData) refused = true;
    EXPECT_TRUE(refused);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreRoads,
                         ::testing::Values(Road{"ReadAtOnce", 0, false, false, RESTORE_QUIET_MS + 50, u"<ABC>", true},
                                           Road{"Read300msLate", 300, false, false, RESTORE_QUIET_MS + 50, u"<ABC>", true},
                                           Road{"ListenerReadsFirst", 50, true, false, RESTORE_QUIET_MS + 50, u"<ABC>", true},
                                           Road{"NothingReads", 0xFFFFFF, false, false, RESTORE_WAIT_MS, u"<>", true},
                                           Road{"NewerCopyFirst", 100, false, true, RESTORE_WAIT_MS, u"<newer>", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pastes that take the command's text in more than one read, and a monitor
// that reads first with no window: every read of the paste gets the
// command's text, and the user's clipboard comes back only once the paste's
// process has been quiet on the clipboard.
struct SplitRead {
  const char* name;
  unsigned firstFormat;  // the paste's first open: this format, 0 every listed one
  uint32_t gap;          // its second open this much later; 0 reads once
  bool monitor;          // a monitor with no window reads every change first
  uint32_t pasteDelay;
  uint32_t backWithin;   // after the paste's last read, the user's clipboard is back within this
};

class RestoreSplitReads : public Restore, public ::testing::WithParamInterface<SplitRead> {};

TEST_P(RestoreSplitReads, EveryReadOfThePasteGetsTheCommandsText) {
  const SplitRead& c = GetParam();
  const Content before = PutUserContent();
  SelectAbc();
  sim::DelayAppPaste(c.pasteDelay);
  sim::ReadAppPasteTwice(c.firstFormat, c.gap);
  sim::SetWindowlessMonitor(c.monitor);
  CapsChord('Q');
  // (The simulated clock moves on by a tick with every read of it.)
  sim::AdvanceTick(c.pasteDelay + c.gap + 5);
  EXPECT_EQ(sim::AppWideText(), u"<ABC>") << "the paste's last read got the user's text";
  sim::AdvanceTick(c.backWithin);
  EXPECT_EQ(Held(), before);
  EXPECT_FALSE(ClipboardCopyKept());
  if (c.monitor) {
    bool monitorGotIt = false;
    for (const auto& read : sim::ClipboardReads()) monitorGotIt = monitorGotIt || (!read.reader && read.gotData);
    EXPECT_TRUE(monitorGotIt) << "a reader with no window may be the paste: it gets the text";
  }
}

// A paste whose reads come RESTORE_QUIET_MS apart less a little: the user's
// clipboard waits for each one.
TEST_F(Restore, ThePastesProcessMustBeQuietForTheWholeInterval) {
  const Content before = PutUserContent();
  SelectAbc();
  sim::ReadAppPasteTwice(CF_TEXT, RESTORE_QUIET_MS - 20);
  CapsChord('Q');
  sim::AdvanceTick(RESTORE_QUIET_MS - 10);
  EXPECT_EQ(sim::AppWideText(), u"<ABC>");
  sim::AdvanceTick(RESTORE_QUIET_MS - 30);
  EXPECT_TRUE(ClipboardCopyKept()) << "given back before the paste's process was quiet";
  sim::AdvanceTick(50);
  EXPECT_EQ(Held(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreSplitReads,
    ::testing::Values(SplitRead{"TextThenUnicode40msLater", CF_TEXT, 40, false, 0, RESTORE_QUIET_MS},
                      SplitRead{"ListedAndReadThenUnicode40msLater", 0, 40, false, 0, RESTORE_QUIET_MS},
                      SplitRead{"LateTextThenUnicode", CF_TEXT, 40, false, 150, RESTORE_QUIET_MS},
                      // The monitor's read is not the paste's, and the paste's
                      // own finds the text already there: the timeout.
                      SplitRead{"WindowlessMonitorThenPaste30msLate", 0, 0, true, 30, RESTORE_WAIT_MS}),
    [](const auto& info) { return std::string(info.param.name); });

// Two commands on "abc def" in a busy application that pastes 120 ms late
// and works 30 ms after each paste: the second command's cut comes only
// after the first paste. Each paste gets its own result, and the user's
// clipboard comes back after both.
TEST_F(Restore, TwoCommandsCloseTogetherEachPasteTheirOwnAndTheClipboardComesBackAfterBoth) {
  const struct {
    unsigned second;
    const char16_t* app;
  } cases[] = {{'Q', u"ABC DEF"}, {'A', u"ABC DEF"}, {'S', u"ABC Def"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<char>(c.second));
    const Content before = PutUserContent();
    sim::SetAppWideText(u"abc def");
    sim::SelectInApp(0, 3);
    sim::DelayAppPaste(120);
    sim::MakeAppBusyWhilePasting(30);
    CapsChord('Q');
    sim::AdvanceTick(10);
    sim::SelectInAppWhenFree(4, 7);
    CapsChord(c.second);
    sim::AdvanceTick(RESTORE_WAIT_MS + RESTORE_QUIET_MS);
    EXPECT_EQ(sim::AppWideText(), c.app);
    EXPECT_EQ(Held(), before);
    EXPECT_FALSE(ClipboardCopyKept());
  }
}

// The library's own restore is never taken for the application's copy: the
// user's Control+C, taken by a busy application only after the restore, puts
// the selection in the history and on the clipboard.
TEST_F(Restore, TheRestoreIsNeverTakenForTheApplicationsCopy) {
  PutUserContent();
  SelectAbc();
  sim::MakeAppBusyWhilePasting(RESTORE_QUIET_MS + 100);
  CapsChord('Q');
  sim::SelectInAppWhenFree(1, 4);
  sim::KeyDown(VK_CONTROL_KEY);
  sim::Tap('C');
  sim::KeyUp(VK_CONTROL_KEY);
  sim::AdvanceTick(RESTORE_QUIET_MS + 50);
  ASSERT_FALSE(ClipboardCopyKept()) << "the restore has come";
  sim::AdvanceTick(100);
  EXPECT_EQ(Slot(HistoryRing[historyHead]), u"ABC");
  EXPECT_EQ(WideClipboard(), u"ABC");
}

// Another program holds the clipboard open after the paste, longer than the
// wait for a paste: the copy waits for it, and comes back once it lets go.
TEST_F(Restore, AReaderThatHoldsTheClipboardKeepsTheCopyWaiting) {
  const struct {
    const char* name;
    plat::WindowHandle window;
  } holders[] = {{"no window", nullptr}, {"another program's window", LISTENER}, {"the paste's own window", nullptr}};
  sim::SetWindowProcess(LISTENER, 300);
  for (const auto& h : holders) {
    SCOPED_TRACE(h.name);
    const Content before = PutUserContent();
    SelectAbc();
    CapsChord('Q');
    ASSERT_EQ(sim::AppWideText(), u"<ABC>");
    sim::HoldClipboardOpenWith(h.window ? h.window : &h == &holders[2] ? plat::ForegroundWindow() : nullptr);
    sim::AdvanceTick(RESTORE_WAIT_MS + 1500);
    EXPECT_TRUE(ClipboardCopyKept());
    EXPECT_EQ(WideClipboard(), u"ABC");
    sim::HoldClipboard(false);
    sim::AdvanceTick(RESTORE_QUIET_MS + RESTORE_RETRY_MS + 10);
    EXPECT_EQ(Held(), before);
    EXPECT_FALSE(ClipboardCopyKept());
  }
}

TEST_F(Restore, EveryCommandThatNeedsTheClipboardGivesItBack) {
  CaptureAll({"h1", "h2"});
  char text[] = "buf";
  SetBufferData(BUFFER_ID_FIRST, text);
  ExpectEachGivesTheClipboardBack({
      {"Caps+Q", [] { CapsChord('Q'); }, u"<ABC>"},
      {"Caps+Tab", [] { CapsChord(VK_TAB_KEY); }, u"<\tabc>"},
      {"Caps+R", [] { CapsChord('R'); }, u"<h2abc>"},
      {"Caps+1", [] { CapsChord('1'); }, u"<h2>"},
      {"Caps+V", [] { CapsChord('V'); }, u"<h2>"},
      {"Caps+Y", [] { CapsChord('Y'); }, u"<buf>"},
      {"keypad 1", [] { CapsChord(VK_NUMPAD1_KEY); }, u"<buf>"},
      {"the host's paste of a store", [] { PasteBuffer(HISTORY_NEWEST + 1); }, u"<h1>"},
      {"Caps+K", [] { CapsChord('K'); }, u"<abc>"},
      {"Caps+Shift+K", [] { CapsChord('K', VK_SHIFT_KEY); }, u"<>"},
  });
  EXPECT_EQ(Slot(NumberedBuffers[2]), u"abc") << "the stores still took the selection";
}

// A case command in a rich-text control: the changed rich forms wait beside
// the text for the paste (another program's read gets none of them), the
// paste reads them, and the user's content comes back after it as it was.
TEST_F(Restore, ARichCutsChangedFormsWaitForThePasteAndTheClipboardComesBack) {
  const plat::WindowHandle manager = reinterpret_cast<plat::WindowHandle>(0x9200);
  sim::SetWindowProcess(manager, 300);
  const unsigned rtf = plat::RegisterClipboardFormatByName("Rich Text Format");
  const unsigned html = plat::RegisterClipboardFormatByName("HTML Format");
  const Content before = PutUserContent();
  sim::SetAppRichForms({{"Rich Text Format", R"({\rtf1\ansi a{\b bc}\par})"}, {"HTML Format", CfHtml("a<b>bc</b>")}});
  SelectAbc();
  sim::DelayAppPaste(20);
  CapsChord('Q');
  EXPECT_TRUE(sim::ClipboardFormatIsDelayed(rtf));
  EXPECT_TRUE(sim::ClipboardFormatIsDelayed(html));
  EXPECT_EQ(sim::ReadClipboardAs(manager, rtf), std::nullopt);
  EXPECT_EQ(sim::ReadClipboardAs(manager, html), std::nullopt);
  sim::AdvanceTick(20);
  EXPECT_EQ(sim::AppWideText(), u"<ABC>");
  const std::map<std::string, std::string> pasted = {
      {"Rich Text Format", std::string(R"({\rtf1\ansi A{\b BC}\par})") + '\0'},
      {"HTML Format", CfHtml("A<b>BC</b>") + '\0'}};
  EXPECT_EQ(sim::AppPastedForms(), pasted);
  EXPECT_TRUE(ClipboardCopyKept());
  sim::AdvanceTick(RESTORE_WAIT_MS);
  EXPECT_EQ(Held(), before);
  EXPECT_FALSE(ClipboardCopyKept());
}

// The plug-in commands: the library cuts or copies, the host runs the
// plug-in and writes and pastes its answer through the exports, as the
// host does.
TEST_F(Restore, APlugInsAnswerPastedByTheHostGivesTheClipboardBack) {
  char answer[] = "answer";
  ExpectEachGivesTheClipboardBack({
      {"Caps+F3 and an answer",
       [&] {
         CapsChord(VK_F3_KEY);
         ASSERT_EQ(Params(UWM_SELECTION_CUT).size(), 1u);
         EXPECT_EQ(Store(LIVE_CLIPBOARD_ID), "abc");
         SetBufferData(LIVE_CLIPBOARD_ID, answer);
         PasteBuffer(LIVE_CLIPBOARD_ID);
       },
       u"<answer>"},
      {"Caps+F3 and the cut put back",
       [&] {
         CapsChord(VK_F3_KEY);
         PasteBuffer(LIVE_CLIPBOARD_ID);
       },
       u"<abc>"},
      {"Caps+E and an answer",
       [&] {
         CapsChord('E');
         ASSERT_EQ(Params(UWM_SELECTION_COPIED).size(), 1u);
         SetBufferData(LIVE_CLIPBOARD_ID, answer);
         PasteBuffer(LIVE_CLIPBOARD_ID);
       },
       u"<answer>"},
      {"Caps+Space's answer",
       [&] {
         CapsChord(VK_SPACE_KEY);
         SetBufferDataW(LIVE_CLIPBOARD_ID, reinterpret_cast<const HookWideChar*>(u"\u03b1nswer"));
         PasteBuffer(LIVE_CLIPBOARD_ID);
       },
       u"<\u03b1nswer>"},
  });
}

// The host's paste of a content it holds (a history item's text, an image
// beside it) goes as a store's paste goes: the user's clipboard comes back.
TEST_F(Restore, TheHostsPasteOfBlocksGivesTheClipboardBack) {
  const std::u16string text = u"\u03b1\u4e2d\U0001F600";
  const std::string png = "\x89PNG\r\n\x1a\n-image-";
  const unsigned pngFormat = plat::RegisterClipboardFormatByName("PNG");
  const auto paste = [&](bool withImage) {
    const HookClipBlock blocks[] = {{CF_UNICODETEXT, text.c_str(), static_cast<unsigned long>((text.size() + 1) * sizeof(char16_t))},
                                    {pngFormat, png.data(), static_cast<unsigned long>(png.size())}};
    EXPECT_TRUE(PasteBlocks(blocks, withImage ? 2 : 1));
  };
  ExpectEachGivesTheClipboardBack({
      {"a text", [&] { paste(false); }, u"<\u03b1\u4e2d\U0001F600>"},
      {"a text and an image", [&] { paste(true); }, u"<\u03b1\u4e2d\U0001F600>"},
  });
}

// Until the paste has read, each block is offered to the paste's process
// alone, byte for byte; another program's reader gets nothing.
TEST_F(Restore, TheHostsBlocksAreOfferedToThePasteAlone) {
  const Content before = PutUserContent();
  SelectAbc();
  sim::DelayAppPaste(100000);
  const std::string png = "\x89PNG\r\n\x1a\n-image-";
  const unsigned pngFormat = plat::RegisterClipboardFormatByName("PNG");
  const HookClipBlock block{pngFormat, png.data(), static_cast<unsigned long>(png.size())};
  ASSERT_TRUE(PasteBlocks(&block, 1));
  EXPECT_TRUE(ClipboardCopyKept());
  sim::SetWindowProcess(LISTENER, 300);
  EXPECT_NE(sim::ReadClipboardAs(LISTENER, pngFormat), std::optional<std::string>(png));
  EXPECT_EQ(sim::ReadClipboardAs(plat::ForegroundWindow(), pngFormat), std::optional<std::string>(png));
  sim::AdvanceTick(RESTORE_QUIET_MS + 10);
  EXPECT_EQ(Held(), before);
  EXPECT_FALSE(ClipboardCopyKept());
}

TEST_F(Restore, CapsFGivesTheFileListBack) {
  sim::SetClipboardFiles({"C:\\a", "C:\\b"});
  const Content before = Held();
  sim::SetAppWideText(u"");
  CapsChord('F');
  sim::AdvanceTick(RESTORE_WAIT_MS);
  EXPECT_EQ(sim::AppWideText(), u"C:\\a,C:\\b");
  EXPECT_EQ(Held(), before);
}

TEST_F(Restore, TheUsersOwnCopiesAreKept) {
  const struct {
    const char* name;
    std::function<void()> run;
  } copies[] = {
      {"Caps+C", [] { CapsChord('C'); }},
      {"Caps+X", [] { CapsChord('X'); }},
      {"Control+C",
       [] {
         sim::KeyDown(VK_CONTROL_KEY);
         sim::Tap('C');
         sim::KeyUp(VK_CONTROL_KEY);
       }},
  };
  for (const auto& c : copies) {
    SCOPED_TRACE(c.name);
    PutUserContent();
    SelectAbc();
    c.run();
    sim::AdvanceTick(RESTORE_WAIT_MS * 2);
    EXPECT_EQ(WideClipboard(), u"abc");
    EXPECT_FALSE(ClipboardCopyKept());
  }
}

TEST_F(Restore, PrivateContentIsNeverCopiedAndTheCommandsTextStays) {
  sim::SetClipboardUnicodeText(u"secret");
  sim::SetClipboardRegisteredFormat("ExcludeClipboardContentFromMonitorProcessing", "");
  SelectAbc();
  CapsChord('Q');
  EXPECT_FALSE(ClipboardCopyKept());
  sim::AdvanceTick(RESTORE_WAIT_MS * 2);
  EXPECT_EQ(sim::AppWideText(), u"<ABC>");
  EXPECT_EQ(WideClipboard(), u"ABC") << "left as the command left it";
  EXPECT_FALSE(sim::ClipboardHasFormat(plat::RegisterClipboardFormatByName("ExcludeClipboardContentFromMonitorProcessing")));
}

TEST_F(Restore, PastTheSizeLimitNothingIsCopiedAndNothingRestored) {
  for (size_t extra : {size_t(0), CLIPBOARD_COPY_LIMIT_BYTES}) {
    SCOPED_TRACE(extra);
    sim::SetClipboardUnicodeText(u"user");
    // With the text's ten bytes, one byte past the limit or well within it.
    sim::SetClipboardRegisteredFormat("Big", std::string(extra ? extra - 9 : 1000, 'b'));
    const Content before = Held();
    SelectAbc();
    CapsChord('Q');
    EXPECT_EQ(ClipboardCopyKept(), extra == 0);
    sim::AdvanceTick(RESTORE_WAIT_MS);
    EXPECT_EQ(sim::AppWideText(), u"<ABC>");
    if (extra)
      EXPECT_EQ(WideClipboard(), u"ABC");
    else
      EXPECT_EQ(Held(), before);
  }
}

// The limit counts what is copied: the owner's block, not the formats the
// system makes from it (CF_TEXT, CF_OEMTEXT and CF_LOCALE beside Unicode
// text, CF_DIBV5 beside a DIB), which come back by themselves.
struct AtTheLimit {
  const char* name;
  unsigned format;
  size_t bytes;  // the owner's one block
  bool restored;
};

class RestoreAtTheLimit : public Restore, public ::testing::WithParamInterface<AtTheLimit> {};

TEST_P(RestoreAtTheLimit, OnlyTheOwnersBlockCounts) {
  const AtTheLimit& row = GetParam();
  std::string block;
  if (row.format == CF_UNICODETEXT) {
    sim::SetClipboardUnicodeText(std::u16string(row.bytes / 2 - 1, u'a'));
    block = *sim::ClipboardBytes(CF_UNICODETEXT);
  } else {
    block.assign(row.bytes, '\x5a');
    block.replace(0, 4, std::string("\x28\0\0\0", 4));  // BITMAPINFOHEADER.biSize
    sim::AddClipboardFormat(row.format, block);
  }
  ASSERT_EQ(block.size(), row.bytes);
  SelectAbc();
  CapsChord('Q');
  EXPECT_EQ(ClipboardCopyKept(), row.restored);
  sim::AdvanceTick(RESTORE_WAIT_MS);
  // Compared without printing: a failure would print 16 MiB.
  EXPECT_TRUE(sim::AppWideText() == u"<ABC>");
  if (row.restored) {
    EXPECT_EQ(sim::ClipboardFormats(), std::vector<unsigned>{row.format}) << "the made formats are made again";
    EXPECT_TRUE(sim::ClipboardBytes(row.format) == block) << "given back byte for byte";
  } else {
    EXPECT_TRUE(WideClipboard() == u"ABC");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreAtTheLimit,
                         ::testing::Values(AtTheLimit{"TextAtTheLimit", CF_UNICODETEXT, CLIPBOARD_COPY_LIMIT_BYTES, true},
                                           AtTheLimit{"TextOneCharacterOver", CF_UNICODETEXT,
                                                      CLIPBOARD_COPY_LIMIT_BYTES + 2, false},
                                           AtTheLimit{"ImageAtTheLimit", CF_DIB_FORMAT, CLIPBOARD_COPY_LIMIT_BYTES, true},
                                           AtTheLimit{"ImageOneByteOver", CF_DIB_FORMAT, CLIPBOARD_COPY_LIMIT_BYTES + 1,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An owner that renders its delayed formats slowly, one that never returns
// from its render (while answering other messages) and one whose thread has
// hung: the host's thread waits on it no longer than the documented bounds,
// the command does nothing — no cut, the document and the user's clipboard
// as they were — and the copy's worker, left waiting, ends by itself once
// the owner answers.
struct SlowOwner {
  const char* name;
  uint32_t renderMs;  // for each of its two delayed formats
  bool hungThread;
  bool restoring;
};

class RestoreSlowOwners : public Restore, public ::testing::WithParamInterface<SlowOwner> {};

TEST_P(RestoreSlowOwners, TheHostWaitsNoLongerThanTheBoundAndTheCommandDoesNothing) {
  const SlowOwner& row = GetParam();
  SetClipboardRestore(row.restoring);
  const plat::WindowHandle owner = reinterpret_cast<plat::WindowHandle>(0x7100);
  sim::SetWindowProcess(owner, 300);
  const std::string text = clipblock::Utf16LeBytes(u"owner's text");
  const unsigned second = plat::RegisterClipboardFormatByName("Rendered Late");
  sim::SetClipboardUnicodeText(u"");
  sim::AddDelayedClipboardFormat(CF_UNICODETEXT, text);
  sim::AddDelayedClipboardFormat(second, "second");
  sim::SetDelayedRenderTime(CF_UNICODETEXT, row.renderMs);
  sim::SetDelayedRenderTime(second, row.renderMs);
  sim::SetClipboardOwner(owner);
  if (row.hungThread) sim::HangWindow(owner);
  SelectAbc();
  const unsigned sequence = sim::ClipboardSequence();
  auto cuts = [] {
    return std::count_if(sim::SentInputs().begin(), sim::SentInputs().end(),
                         [](const plat::KeyInput& input) { return input.vk == VK_X_KEY; });
  };
  const auto cutsBefore = cuts();
  const uint32_t start = plat::TickCount();
  CapsChord('Q');
  // Asserting that a wait is bounded, not how fast anything runs: simulated
  // time, which only the waits move (and every tick read by one).
  EXPECT_LE(plat::TickCount() - start, plat::CLIPBOARD_OWNER_TIMEOUT_MS + plat::CLIPBOARD_COPY_TIMEOUT_MS + 50)
      << "the host's thread waited on the owner";
  EXPECT_EQ(cuts(), cutsBefore) << "a cut was injected";
  EXPECT_FALSE(ClipboardCopyKept());
  sim::AdvanceTick(PENDING_ACTION_LIFETIME_MS + RESTORE_WAIT_MS);
  EXPECT_EQ(sim::AppWideText(), u"<abc>");
  EXPECT_EQ(sim::ClipboardSequence(), sequence);
  EXPECT_EQ(plat::ClipboardOwnerWindow(), owner);
  if (row.renderMs == sim::RENDER_NEVER) {
    // Still waiting, with the clipboard it opened; the library's detach
    // does not wait for it, and its end touches nothing of the library's.
    EXPECT_EQ(sim::AbandonedWorkers(), 1);
    ClipTerm();
    sim::EndHungRenders();
    Attach(0x4242);
    SetClipboardRestore(true);
    EXPECT_TRUE(sim::ClipboardFormatIsDelayed(CF_UNICODETEXT));
  }
  if (row.renderMs == 3000) {
    // Its worker ends once both renders are done; the owner's content is
    // then there, and the next command copies and gives it back.
    sim::AdvanceTick(2 * row.renderMs);
    EXPECT_EQ(sim::AbandonedWorkers(), 0);
    SelectAbc();
    CapsChord('Q');
    sim::AdvanceTick(RESTORE_WAIT_MS);
    EXPECT_EQ(sim::AppWideText(), u"<ABC>");
    EXPECT_EQ(sim::ClipboardBytes(CF_UNICODETEXT), text);
    EXPECT_EQ(sim::ClipboardBytes(second), "second");
  }
  EXPECT_EQ(sim::AbandonedWorkers(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreSlowOwners,
                         ::testing::Values(SlowOwner{"RendersSlowly", 3000, false, true},
                                           SlowOwner{"NeverReturnsFromItsRender", sim::RENDER_NEVER, false, true},
                                           SlowOwner{"HungThread", 0, true, true},
                                           SlowOwner{"HungThreadRestoringOff", 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// After a restore the library's own window owns the clipboard: the next
// command's copy, on its worker, must not wait on that window, whose thread
// is the one waiting for the worker.
TEST_F(Restore, AfterARestoreTheNextCommandCopiesWhatCameBack) {
  const Content before = PutUserContent();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    SelectAbc();
    CapsChord('Q');
    EXPECT_TRUE(ClipboardCopyKept());
    sim::AdvanceTick(RESTORE_WAIT_MS);
    EXPECT_EQ(sim::AppWideText(), u"<ABC>");
    EXPECT_EQ(Held(), before);
    EXPECT_EQ(plat::ClipboardOwnerWindow(), sim::LIBRARY_WINDOW);
  }
}

TEST_F(Restore, WithoutAWorkerThreadTheCommandGoesOnWithoutACopy) {
  PutUserContent();
  SelectAbc();
  sim::FailWorkerThreads(true);
  CapsChord('Q');
  EXPECT_FALSE(ClipboardCopyKept());
  sim::AdvanceTick(RESTORE_WAIT_MS);
  EXPECT_EQ(sim::AppWideText(), u"<ABC>");
  EXPECT_EQ(WideClipboard(), u"ABC") << "left as the command left it";
}

TEST_F(Restore, DelayedFormatsAreRenderedForTheCopyAndGdiFormatsLeftToTheirTwins) {
  PutUserContent();
  const unsigned late = plat::RegisterClipboardFormatByName("Rendered Late");
  sim::AddDelayedClipboardFormat(late, "late bytes");
  sim::AddClipboardFormat(CF_BITMAP_FORMAT, "HBITMAP");
  Content expected = Held();
  expected[late] = "late bytes";
  expected.erase(CF_BITMAP_FORMAT);
  SelectAbc();
  CapsChord('Q');
  sim::AdvanceTick(RESTORE_WAIT_MS);
  EXPECT_EQ(Held(), expected);
}

TEST_F(Restore, OffAfterAttachAndOffItChangesNothing) {
  ClipTerm();
  Attach(0x4242);
  PutUserContent();
  SelectAbc();
  CapsChord('Q');
  sim::AdvanceTick(RESTORE_WAIT_MS);
  EXPECT_EQ(WideClipboard(), u"ABC");
  EXPECT_FALSE(sim::ClipboardFormatIsDelayed(CF_UNICODETEXT));
}

TEST_F(Restore, TheLastDetachGivesTheClipboardBack) {
  const Content before = PutUserContent();
  SelectAbc();
  sim::DelayAppPaste(100000);
  CapsChord('Q');
  ASSERT_TRUE(ClipboardCopyKept());
  ClipTerm();
  EXPECT_EQ(Held(), before);
  Attach(0x4242);
}

TEST_F(Restore, NoMemoryForTheCopyLosesNoText) {
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    const Content before = PutUserContent();
    SelectAbc();
    FailAllocationAfter(n);
    CapsChord('Q');
    FailAllocationAfter(-1);
    sim::AdvanceTick(RESTORE_WAIT_MS * 2);
    const std::u16string app = sim::AppWideText();
    EXPECT_TRUE(app == u"<ABC>" || app == u"<abc>") << "the selection or its result, never nothing";
    const Content after = Held();
    EXPECT_TRUE(after == before || WideClipboard() == u"ABC" || WideClipboard() == u"abc");
  }
}

}  // namespace
