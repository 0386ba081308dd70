// Fixture for whole commands against the simulated desktop: an attached host
// whose clipboard listener calls ClipBoardUpdated, as a real host does, and a
// focused application that reacts to the injected cut, copy and paste.
#pragma once
#include <string>
#include <vector>

#include "hook/actions.h"
#include "hook/stores.h"
#include "platform/desktop.h"
#include "platform/sim/clipboard.h"
#include "tests/support/hook_fixture.h"

class CommandTest : public HookTest {
 protected:
  void SetUp() override {
    HookTest::SetUp();
    Attach(0x4242);
    sim::SetClipboardListener([] { ClipBoardUpdated(); });
  }
  void TearDown() override {
    FreeBufferData();
    ClipTerm();
    EXPECT_EQ(sim::LiveGlobalBlocks(), sim::ClipboardHeldBlocks()) << "a global block leaked";
    for (const auto& misuse : sim::ClipboardMisuses()) ADD_FAILURE() << misuse;
    HookTest::TearDown();
  }

  // Caps Lock held, `vk` pressed and released, Caps Lock released.
  static void CapsChord(unsigned vk, unsigned modifier = 0) {
    sim::KeyDown(VK_CAPS_LOCK);
    if (modifier) sim::KeyDown(modifier);
    sim::Tap(vk);
    if (modifier) sim::KeyUp(modifier);
    sim::KeyUp(VK_CAPS_LOCK);
  }

  // The text of store `id` as the host reads it ("<null>" when empty).
  static std::string Store(int id) {
    char* copy = GetBufferData(id);
    std::string text = copy ? copy : "<null>";
    if (copy) FreeBufferData();
    return text;
  }

  // Captures `texts` into the history ring, oldest first, as if copied by the user.
  static void CaptureAll(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
      ArmAction(ACT_CAPTURE, plat::ForegroundWindow());
      sim::SetClipboardText(text);
      sim::PumpHost();
    }
  }

  static std::string Clipboard() { return sim::ClipboardText().value_or("<none>"); }
  static std::u16string WideClipboard() { return sim::ClipboardUnicodeText().value_or(u"<none>"); }

  // A store's own UTF-16 text, u"<null>" when empty.
  static std::u16string Slot(const char16_t* text) { return text ? std::u16string(text) : u"<null>"; }

  // Count of posted messages of one kind, and the wParams they carried.
  static std::vector<uintptr_t> Params(unsigned message) {
    std::vector<uintptr_t> out;
    for (const auto& m : sim::Posted())
      if (m.message == message) out.push_back(m.wParam);
    return out;
  }
};
