// The library's own clipboard traffic told from the user's copies
// (IsOwnClipboardChange): a host that keeps a history reads the sequence
// number when it hears of a change, calls ClipBoardUpdated and then asks.
// Every change a command makes — its cut or copy, its text, the user's
// clipboard given back — is the library's; Caps+C, Caps+X and the user's own
// Control+C and Control+X are the user's, restoring on or off. A host that
// reads the clipboard itself keeps off it while a command awaits its cut
// (CommandAwaitsClipboard).
#include "tests/support/command_fixture.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hook/exports.h"
#include "hook/timing.h"
#include "platform/clipboard.h"

namespace {

struct Heard {
  uint32_t sequence;
  bool own;
  std::u16string text;
};

class OwnChanges : public CommandTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    SetClipboardRestore(GetParam());
    // As the host does on WM_CLIPBOARDUPDATE.
    sim::SetClipboardListener([this] {
      const uint32_t sequence = plat::ClipboardSequenceNumber();
      ClipBoardUpdated();
      heard.push_back({sequence, IsOwnClipboardChange(sequence), WideClipboard()});
    });
  }
  static void SelectAbc() {
    sim::SetAppWideText(u"<abc>");
    sim::SelectInApp(1, 4);
  }
  // Runs `command` over the selected "abc" with the user's text on the
  // clipboard, lets every wait of the library pass, and returns what the
  // host heard meanwhile.
  std::vector<Heard> HeardDuring(const std::function<void()>& command) {
    sim::SetClipboardUnicodeText(u"the user's");
    sim::PumpHost();
    SelectAbc();
    heard.clear();
    command();
    sim::AdvanceTick(RESTORE_WAIT_MS + PENDING_ACTION_LIFETIME_MS);
    sim::PumpHost();
    return heard;
  }
  static void ControlChord(unsigned vk) {
    sim::KeyDown(VK_CONTROL_KEY);
    sim::Tap(vk);
    sim::KeyUp(VK_CONTROL_KEY);
  }
  std::vector<Heard> heard;
};

TEST_P(OwnChanges, EveryChangeACommandMakesIsTheLibrarys) {
  CaptureAll({"h1", "h2"});
  char buffer[] = "buf";
  SetBufferData(BUFFER_ID_FIRST, buffer);
  char answer[] = "answer";
  const struct {
    const char* name;
    std::function<void()> run;
  } commands[] = {
      {"Caps+Q", [] { CapsChord('Q'); }},
      {"Caps+Tab", [] { CapsChord(VK_TAB_KEY); }},
      {"Caps+1", [] { CapsChord('1'); }},
      {"Caps+Y", [] { CapsChord('Y'); }},
      {"Caps+K", [] { CapsChord('K'); }},
      {"Caps+Shift+K", [] { CapsChord('K', VK_SHIFT_KEY); }},
      {"Caps+F3 and an answer",
       [&] {
         CapsChord(VK_F3_KEY);
         SetBufferData(LIVE_CLIPBOARD_ID, answer);
         PasteBuffer(LIVE_CLIPBOARD_ID);
       }},
      {"Caps+E and an answer",
       [&] {
         CapsChord('E');
         SetBufferData(LIVE_CLIPBOARD_ID, answer);
         PasteBuffer(LIVE_CLIPBOARD_ID);
       }},
      {"the host's paste of a store", [] { PasteBuffer(HISTORY_NEWEST + 1); }},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.name);
    const std::vector<Heard> changes = HeardDuring(c.run);
    ASSERT_FALSE(changes.empty()) << "the command changed the clipboard";
    for (const Heard& h : changes) EXPECT_TRUE(h.own) << "change " << h.sequence << " taken for the user's";
  }
}

TEST_P(OwnChanges, TheUsersCopiesAndCutsAreTheirs) {
  const struct {
    const char* name;
    std::function<void()> run;
    const char16_t* app;  // the control's text afterwards
  } copies[] = {
      {"Caps+C", [] { CapsChord('C'); }, u"<abc>"},
      {"Caps+X", [] { CapsChord('X'); }, u"<>"},
      {"Control+C", [] { ControlChord('C'); }, u"<abc>"},
      {"Control+X", [] { ControlChord('X'); }, u"<>"},
  };
  for (const auto& c : copies) {
    SCOPED_TRACE(c.name);
    const std::vector<Heard> changes = HeardDuring(c.run);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_FALSE(changes[0].own);
    EXPECT_EQ(changes[0].text, u"abc");
    EXPECT_EQ(sim::AppWideText(), c.app);
  }
}

TEST_P(OwnChanges, TheLibrarysLatestChangesAndWhatItsWindowOwnsAreItsOwn) {
  // Another program's copies are nobody's command.
  sim::SetClipboardUnicodeText(u"theirs");
  sim::PumpHost();
  ASSERT_FALSE(heard.empty());
  EXPECT_FALSE(heard.back().own);
  EXPECT_FALSE(IsOwnClipboardChange(0)) << "no change has number 0";
  // A command, then more commands than the library remembers.
  const std::vector<Heard> first = HeardDuring([] { CapsChord('Q'); });
  ASSERT_FALSE(first.empty());
  std::vector<Heard> last;
  for (int i = 0; i < OWN_CHANGES_KEPT; ++i) last = HeardDuring([] { CapsChord('Q'); });
  ASSERT_FALSE(last.empty());
  // What the library's window owns is its own, whatever its number.
  EXPECT_EQ(plat::ClipboardOwnerWindow(), plat::LibraryWindow());
  EXPECT_TRUE(IsOwnClipboardChange(plat::ClipboardSequenceNumber() + 1));
  // Once another program owns the clipboard, only the numbers count: the
  // first command's are forgotten, the last one's cut is known.
  sim::SetClipboardUnicodeText(u"theirs again");
  sim::PumpHost();
  EXPECT_FALSE(heard.back().own);
  EXPECT_FALSE(IsOwnClipboardChange(first.front().sequence));
  EXPECT_TRUE(IsOwnClipboardChange(last.front().sequence));
}

// A command awaits the clipboard from its hot key until the change it asked
// for is reported, or until its lifetime has run out when none comes; a
// paste from a store asks the application for nothing.
TEST_P(OwnChanges, ACommandAwaitsTheClipboardOnlyUntilItsChange) {
  std::vector<std::pair<bool, bool>> awaited;  // as each change came, and once reported
  sim::SetClipboardListener([&] {
    const bool before = CommandAwaitsClipboard();
    ClipBoardUpdated();
    awaited.push_back({before, CommandAwaitsClipboard()});
  });
  sim::SetClipboardUnicodeText(u"the user's");
  sim::PumpHost();
  awaited.clear();
  EXPECT_FALSE(CommandAwaitsClipboard());
  SelectAbc();
  CapsChord('Q');
  ASSERT_FALSE(awaited.empty());
  EXPECT_EQ(awaited[0], std::make_pair(true, false)) << "the application's cut";
  sim::AdvanceTick(RESTORE_WAIT_MS + PENDING_ACTION_LIFETIME_MS);
  sim::PumpHost();
  EXPECT_FALSE(CommandAwaitsClipboard());
  // Nothing selected: no cut comes.
  sim::SetAppWideText(u"<>");
  sim::SelectInApp(1, 1);
  awaited.clear();
  CapsChord('Q');
  EXPECT_TRUE(awaited.empty());
  EXPECT_TRUE(CommandAwaitsClipboard());
  sim::AdvanceTick(PENDING_ACTION_LIFETIME_MS + 1);
  EXPECT_FALSE(CommandAwaitsClipboard());
  CapsChord('Y');
  EXPECT_FALSE(CommandAwaitsClipboard());
}

INSTANTIATE_TEST_SUITE_P(Restoring, OwnChanges, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("On") : std::string("Off"); });

}  // namespace
