// A hot key never acts on the wrong text: a pending action that waited too
// long, whose window lost the user's attention, or that meets private
// content is dropped; the hook procedure itself never touches the clipboard;
// a hung clipboard owner makes a command do nothing; two attached processes
// keep to their own actions.
#include "tests/support/command_fixture.h"

#include "hook/clipboard.h"
#include "hook/command_map.h"
#include "hook/keyseq.h"
#include "hook/timing.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/keyboard_hook.h"

namespace {

class PendingSafety : public CommandTest {
 protected:
  // The application ignores the injected cut: nothing is selected.
  static void ArmUpperCaseThatNothingAnswers() {
    sim::SetAppWideText(u"abc");
    CapsChord('Q');
    ASSERT_EQ(clipState.pendingAction, ACT_UPPER_CASE);
    sim::ClearPosted();
  }
  // Another application copies `text` (a password manager marks it private).
  static void OtherApplicationCopies(const std::u16string& text, bool isPrivate = false) {
    sim::SetClipboardUnicodeText(text);
    if (isPrivate) sim::SetClipboardRegisteredFormat("ExcludeClipboardContentFromMonitorProcessing", "");
    sim::PumpHost();
  }
  static plat::WindowHandle OtherWindow() { return reinterpret_cast<plat::WindowHandle>(0x6000); }
};

TEST_F(PendingSafety, AnActionRunsOnAChangeWithinItsLifetimeInItsWindow) {
  ArmUpperCaseThatNothingAnswers();
  sim::AdvanceTick(PENDING_ACTION_LIFETIME_MS - 50);
  const int sends = sim::SendCalls();
  OtherApplicationCopies(u"late cut");
  EXPECT_EQ(WideClipboard(), u"LATE CUT");
  EXPECT_EQ(sim::SendCalls(), sends + 1) << "the paste";
}

// A change after the lifetime, or while another window is in front, is not
// the selection the hot key asked for: nothing pasted, stored or posted, and
// the other application's content stays as it made it.
TEST_F(PendingSafety, AStaleOrMisplacedActionIsDropped) {
  const struct {
    const char* name;
    std::function<void()> meanwhile;
  } cases[] = {
      {"lifetime over", [] { sim::AdvanceTick(PENDING_ACTION_LIFETIME_MS + 1); }},
      {"another window in front", [] { sim::SetForegroundWindow(OtherWindow()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SetForegroundWindow(reinterpret_cast<plat::WindowHandle>(0x5000));
    ArmUpperCaseThatNothingAnswers();
    c.meanwhile();
    const int sends = sim::SendCalls();
    OtherApplicationCopies(u"my secret");
    EXPECT_EQ(WideClipboard(), u"my secret");
    EXPECT_EQ(sim::AppWideText(), u"abc");
    EXPECT_EQ(sim::SendCalls(), sends);
    EXPECT_EQ(clipState.pendingAction, 0);
    EXPECT_TRUE(sim::Posted().empty());
  }
}

// The host's explicit request still runs what is pending, at once.
TEST_F(PendingSafety, Key151RunsAnExpiredActionAtOnce) {
  ArmUpperCaseThatNothingAnswers();
  sim::AdvanceTick(PENDING_ACTION_LIFETIME_MS * 10);
  sim::SetClipboardListener(nullptr);
  sim::SetClipboardUnicodeText(u"asked for");
  sim::SetClipboardListener([] { ClipBoardUpdated(); });
  sim::Tap(VK_RUN_PENDING);
  EXPECT_EQ(WideClipboard(), u"ASKED FOR");
}

TEST_F(PendingSafety, PrivateContentIsNeverTransformedStoredOrPutBack) {
  const struct {
    unsigned vk;
    unsigned modifier;
  } rows[] = {{'Q', 0}, {'A', 0}, {VK_TAB_KEY, 0}, {'R', 0}, {'T', 0}, {'W', 0}, {'H', 0}, {VK_NUMPAD1_KEY + 2, VK_CONTROL_KEY}};
  CaptureAll({"newest"});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.vk);
    sim::SetAppWideText(u"");  // the cut finds nothing; the password manager's copy comes instead
    CapsChord(row.vk, row.modifier);
    ASSERT_NE(clipState.pendingAction, 0);
    const int sends = sim::SendCalls();
    OtherApplicationCopies(u"hunter2", true);
    EXPECT_EQ(WideClipboard(), u"hunter2");
    EXPECT_TRUE(sim::ClipboardHasFormat(plat::RegisterClipboardFormatByName("ExcludeClipboardContentFromMonitorProcessing")))
        << "the privacy mark stays";
    EXPECT_EQ(sim::SendCalls(), sends) << "nothing pasted";
    EXPECT_EQ(clipState.pendingAction, 0);
    for (char16_t* buffer : NumberedBuffers) EXPECT_EQ(buffer, nullptr);
  }
  EXPECT_EQ(Store(HISTORY_NEWEST), "newest");
}

// The hook procedure only decides; every hot key's clipboard traffic and
// injected keys come after it has returned (the fixture fails a test whose
// hook opened the clipboard or injected a key).
TEST_F(PendingSafety, TheHookProcedureLeavesAllWorkForLater) {
  CaptureAll({"h"});
  sim::SetClipboardWideFiles({u"C:\\a"});
  sim::KeyDown(VK_CAPS_LOCK);
  for (unsigned vk : {unsigned{'V'}, unsigned{'1'}, unsigned{'Y'}, unsigned{'F'}, unsigned{'Q'}, VK_ENTER_KEY,
                      VK_NUMPAD1_KEY, VK_F3_KEY, VK_RUN_PENDING}) {
    SCOPED_TRACE(vk);
    const int requests = sim::SoonRequests();
    EXPECT_EQ(sim::CallHook(0, plat::MSG_KEYDOWN, vk), 1);  // swallowed; its work asked for
    EXPECT_EQ(sim::SoonRequests(), requests + 1);
    for (const auto& misuse : sim::ClipboardMisuses()) ADD_FAILURE() << misuse;
  }
  sim::KeyUp(VK_CAPS_LOCK);
  EXPECT_TRUE(sim::HookMisuses().empty());
}

// A clipboard owner that does not answer would hang whoever empties the
// clipboard or asks it for its data: the command does nothing instead.
TEST_F(PendingSafety, AHungClipboardOwnerMakesACommandDoNothing) {
  CaptureAll({"h\u00e9"});
  const plat::WindowHandle hung = reinterpret_cast<plat::WindowHandle>(0x7000);
  sim::SetClipboardUnicodeText(u"theirs");
  sim::SetClipboardOwner(hung);
  sim::HangWindow(hung);
  sim::SetAppWideText(u"");
  const int sends = sim::SendCalls();
  CapsChord('V');
  EXPECT_EQ(sim::AppWideText(), u"");
  EXPECT_EQ(sim::SendCalls(), sends) << "no paste of whatever is there";
  EXPECT_EQ(WideClipboard(), u"theirs");
  EXPECT_FALSE(sim::ClipboardIsOpen());
}

// The action belongs to the process whose hook armed it; the other attached
// process's host reports the same change and must leave it alone.
TEST_F(PendingSafety, AnActionRunsOnlyInTheProcessThatArmedIt) {
  ArmUpperCaseThatNothingAnswers();
  sim::SetCurrentProcess(200);
  OtherApplicationCopies(u"cut");
  EXPECT_EQ(clipState.pendingAction, ACT_UPPER_CASE);
  EXPECT_EQ(WideClipboard(), u"cut");
  sim::SetCurrentProcess(100);
  sim::SetClipboardUnicodeText(u"cut again");
  sim::PumpHost();
  EXPECT_EQ(WideClipboard(), u"CUT AGAIN");
}

using Attaches = HookTest;

// A hook whose installer exited without detaching is gone with it; the next
// attach notices and installs one of its own.
TEST_F(Attaches, AHookLeftByAnExitedInstallerIsReplaced) {
  Attach(1);
  ASSERT_EQ(clipState.hookProcess, 100u);
  sim::EndProcess(100);
  sim::SetCurrentProcess(300);
  EXPECT_EQ(ClipInit(Window(2)), 1);
  EXPECT_EQ(sim::HookInstallCalls(), 2);
  EXPECT_TRUE(sim::HookInstalled());
  EXPECT_EQ(clipState.hookProcess, 300u);
  EXPECT_EQ(clipState.attachCount, 1) << "the exited process's attach went with it";
}

}  // namespace
