// Random sequences of key events, clipboard changes and host calls through
// the hook and the exports, against the simulated desktop. Checked after
// every step: the state block stays in range and every stored text is a
// readable NUL-terminated string; at the end everything is released (the
// leak checker sees what is not).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "hook/actions.h"
#include "hook/exports.h"
#include "hook/heap.h"
#include "hook/keyboard.h"
#include "hook/life.h"
#include "hook/restore.h"
#include "hook/state.h"
#include "hook/stores.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"
#include "platform/keyboard_hook.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/desktop.h"
#include "tests/support/reset.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  bool empty() const { return n == 0; }
  uint8_t Byte() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::string Text() {
    size_t len = Byte() % 40;
    if (len > n) len = n;
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
  // UTF-16 units from pairs of bytes: any unit, lone surrogate halves and
  // NULs included.
  std::u16string WideText() {
    const std::string bytes = Text();
    std::u16string s;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      s.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
    return s;
  }
};

// Keys worth hitting: modifiers, every row, host hot keys, and a few without a row.
const unsigned kKeys[] = {20, 20, 20, 16, 17, 160, 163, 9, 13, 32, 49, 53, 57, 65, 66, 67, 69, 70, 72, 73, 74,
                          75,  76, 79, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 97, 99, 105, 112, 113, 114, 119,
                          122, 151, 0, 255};

// Texts feed on each other (a captured clipboard becomes the affix of every
// line of the next one), so sizes could grow without bound and exhaust the
// fuzzer's memory; keeping the application's text and the clipboard small
// keeps every result small, while every path stays reachable.
constexpr size_t TEXT_CAP = 4096;

void CapTexts() {
  if (sim::AppText().size() > TEXT_CAP) sim::SetAppText("");
  if (sim::AppWideText().size() > TEXT_CAP) sim::SetAppWideText(u"");
  std::optional<std::u16string> clip = sim::ClipboardUnicodeText();
  if (clip && clip->size() > TEXT_CAP) sim::SetClipboardText("");
}

void CheckInvariants() {
  // The hook procedure only decides: no clipboard access or injection inside it.
  if (!sim::HookMisuses().empty()) abort();
  if (historyHead < 0 || historyHead > 8) abort();
  if (clipState.attachCount > 2) abort();
  for (int i = 0; i < STORE_SLOTS; ++i) {
    if (HistoryRing[i]) (void)std::char_traits<char16_t>::length(HistoryRing[i]);
    if (NumberedBuffers[i]) (void)std::char_traits<char16_t>::length(NumberedBuffers[i]);
  }
  if (outstandingCopy) (void)strlen(static_cast<const char*>(outstandingCopy));
  // Global blocks are the clipboard's or the offer's that waits for its paste.
  if (!ClipboardCopyKept() && sim::LiveGlobalBlocks() != sim::ClipboardHeldBlocks()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetForTest();
  sim::KeepPosts(false);
  sim::SetClipboardListener([] { ClipBoardUpdated(); });
  ClipInit(reinterpret_cast<HWND__*>(0x10));

  Reader in{data, size};
  while (!in.empty()) {
    const uint8_t op = in.Byte();
    switch (op % 20) {
      case 0: case 1: case 2: case 3: case 4: case 5:
        sim::Deliver(kKeys[in.Byte() % (sizeof kKeys / sizeof kKeys[0])],
                     (op & 0x10) ? plat::MSG_KEYUP : plat::MSG_KEYDOWN, (op & 0x20) != 0);
        break;
      case 6: sim::SetClipboardText(in.Text()); sim::PumpHost(); break;
      case 7: sim::SetClipboardRawText(in.Text()); sim::PumpHost(); break;
      case 8: {
        std::vector<std::string> files(in.Byte() % 4);
        for (auto& f : files) f = "C:\\" + in.Text();
        sim::SetClipboardFiles(files);
        sim::PumpHost();
        break;
      }
      case 9: {
        const int id = static_cast<int>(in.Byte()) + 90 + (op & 0x80 ? 100 : 0);
        if (op & 0x40) {
          HookWideChar* copy = GetBufferDataW(id);
          if (copy) (void)std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(copy));
        } else if (char* copy = GetBufferData(id)) {
          (void)strlen(copy);
        }
        if (op & 0x10) FreeBufferData();
        break;
      }
      case 10: {
        const int id = static_cast<int>(in.Byte()) + 90 + (op & 0x80 ? 100 : 0);
        if (op & 0x40) {
          const std::u16string text = in.WideText();
          SetBufferDataW(id, reinterpret_cast<const HookWideChar*>(text.c_str()));
        } else {
          std::string text = in.Text();
          SetBufferData(id, &text[0]);
        }
        sim::PumpHost();
        break;
      }
      case 11: PasteBuffer(static_cast<int>(in.Byte()) + 90 + (op & 0x80 ? 100 : 0)); break;
      case 12:
        if (op & 0x40)
          SetClipboardRestore((op & 0x20) != 0);
        else
          SetTabSize(static_cast<long>(static_cast<int8_t>(in.Byte())) * ((op & 0x80) ? 1 : 1000000));
        break;
      case 13: {
        // Time passing (a late paste, the restore's waits), a paste that
        // reads twice, a busy application and a selection queued behind its
        // paste, a monitor with no window, or a clipboard held by another
        // program, with a window or without.
        const bool on = (op & 0x10) != 0;
        switch (in.Byte() % 9) {
          case 0: sim::AdvanceTick(static_cast<uint32_t>(in.Byte()) * 16); break;
          case 1: sim::DelayAppPaste(static_cast<uint32_t>(in.Byte()) * 8); break;
          case 2: sim::ReadAppPasteTwice(on ? CF_TEXT : 0, static_cast<uint32_t>(in.Byte()) * 2); break;
          case 3: sim::MakeAppBusyWhilePasting(on ? static_cast<int32_t>(in.Byte()) * 8 : -1); break;
          case 4: {
            const size_t start = in.Byte();
            sim::SelectInAppWhenFree(start, start + in.Byte() % 16);
            break;
          }
          case 5: sim::SetWindowlessMonitor(on); break;
          case 6: sim::HoldClipboardOpenWith(on ? plat::ForegroundWindow() : nullptr); break;
          default: sim::HoldClipboard(on); break;
        }
        break;
      }
      case 14: FailAllocationAfter((op & 0x10) ? in.Byte() % 8 : -1); break;
      case 16: sim::SetClipboardUnicodeText(in.WideText()); sim::PumpHost(); break;
      case 17: {
        const std::u16string wide = in.WideText();
        sim::SetClipboardTexts(wide, in.Text());
        sim::PumpHost();
        break;
      }
      case 18: {
        // The focused application: an 8-bit or a Unicode editor, part of its text selected.
        if (op & 0x10) {
          sim::SetAppWideText(in.WideText());
          const size_t size = sim::AppWideText().size();
          sim::SelectInApp(size ? in.Byte() % size : 0, size);
        } else {
          sim::SetAppText(in.Text());
          const size_t size = sim::AppText().size();
          sim::SelectInApp(size ? in.Byte() % size : 0, size);
        }
        break;
      }
      case 19: {
        std::vector<std::u16string> files(in.Byte() % 4);
        for (auto& f : files) f = u"C:\\" + in.WideText();
        sim::SetClipboardWideFiles(files);
        sim::SynthesizeTextFormats((op & 0x10) == 0);
        sim::PumpHost();
        break;
      }
      case 15:
        if (op & 0x10) {
          ClipTerm();
        } else {
          ClipInit(reinterpret_cast<HWND__*>(0x10));
        }
        ClipBoardUpdated();
        break;
    }
    CheckInvariants();
    CapTexts();
  }
  FailAllocationAfter(-1);
  sim::HoldClipboard(false);
  while (clipState.attachCount > 0) ClipTerm();
  ResetForTest();
  return 0;
}
