// The library's core linked with the real platform layer: injected key
// sequences go through the real hook and reach a real edit control while the
// user holds Caps Lock.
#include <gtest/gtest.h>
#include <windows.h>

#include "hook/exports.h"
#include "hook/keyseq.h"
#include "hook/life.h"
#include "hook/state.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;

class RealKeySequence : public ::testing::Test {
 protected:
  void SetUp() override {
    OnProcessAttach(reinterpret_cast<plat::ModuleHandle>(GetModuleHandleA(nullptr)));
    ASSERT_EQ(ClipInit(host.window()), 1);
    app.Focus();
    // Caps Lock held by the user for the whole test: swallowed by the hook.
    InjectKey(VK_CAPITAL, false);
    ASSERT_TRUE(PumpUntil([] { return clipState.capsDown; }));
  }
  void TearDown() override {
    InjectKey(VK_CAPITAL, true);
    PumpUntil([] { return !clipState.capsDown; });
    ClipTerm();
    PumpFor(20);
  }

  HostWindow host;
  EditApp app;
};

TEST_F(RealKeySequence, CopyCutAndPastePassTheHookWhileCapsLockIsHeld) {
  SetClipboard("before");
  app.SetText("hello world");
  app.SelectAll();

  SendKeySequence(KEYSEQ_COPY);
  EXPECT_TRUE(PumpUntil([] { return ClipboardText() == "hello world"; })) << ClipboardText();
  EXPECT_EQ(app.Text(), "hello world");

  SendKeySequence(KEYSEQ_CUT);
  EXPECT_TRUE(app.WaitForText(""));
  EXPECT_EQ(ClipboardText(), "hello world");

  SendKeySequence(KEYSEQ_PASTE);
  EXPECT_TRUE(app.WaitForText("hello world"));

  EXPECT_TRUE(clipState.capsDown);
  EXPECT_FALSE(clipState.controlDown);
  EXPECT_TRUE(host.notes.empty());
}

TEST_F(RealKeySequence, ToggleSequenceFlipsTheRealCapsLockWhileItIsHeld) {
  const bool before = CapsLockToggled();
  SendKeySequence(KEYSEQ_TOGGLE_CAPS);
  EXPECT_TRUE(PumpUntil([&] { return CapsLockToggled() != before; }));
  EXPECT_TRUE(clipState.capsDown);

  SendKeySequence(KEYSEQ_TOGGLE_CAPS);
  EXPECT_TRUE(PumpUntil([&] { return CapsLockToggled() == before; }));
}

}  // namespace
