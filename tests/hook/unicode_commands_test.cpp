// Every row of the command map over texts that the ANSI code page cannot
// hold, in a Unicode edit control: the road from the selection through the
// clipboard, the stores and the transforms back into the control keeps every
// character.
#include "tests/support/command_fixture.h"

#include <cstdlib>
#include <cstring>

#include "hook/command_map.h"
#include "hook/heap.h"
#include "hook/keyseq.h"
#include "hook/transforms.h"
#include "platform/clipboard.h"
#include "platform/desktop.h"

namespace {

struct Sample {
  const char* name;
  std::u16string text;
};

const std::vector<Sample>& Samples() {
  static const std::vector<Sample> samples = {
      {"ascii", u"hello World"},
      {"accents", u"Gr\u00fc\u00dfe caf\u00e9 \u00ff\u0160"},
      {"greek", u"\u03a9\u03bc\u03ad\u03b3\u03b1 \u03b1\u03b2\u03b3"},
      {"cyrillic", u"\u041e\u0442\u0447\u0451\u0442 \u043f\u0440\u0438\u0432\u0435\u0442"},
      {"cjk", u"\u65e5\u672c\u8a9e \u2713 \u2192"},
      {"emoji", u"a\U0001F600b \U0001D11E"},
      {"lines", u"\tone  two\r\nthree\n\t four\r\n"},
      {"empty", u""},
  };
  return samples;
}

// What the library's own transform makes of `text`: the road must deliver
// exactly that, character for character.
std::u16string Transformed(unsigned vk, unsigned modifier, const std::u16string& text, const char16_t* newest) {
  const size_t bytes = (text.size() + 1) * sizeof(char16_t);
  auto* t = static_cast<char16_t*>(malloc(bytes));
  memcpy(t, text.c_str(), bytes);
  switch (vk) {
    case 'Q': UpperCase(t); break;
    case 'Z': LowerCase(t); break;
    case 'A': InvertCase(t); break;
    case 'S': Capitalize(t); break;
    case VK_TAB_KEY: t = modifier ? OutdentLines(t) : IndentLines(t, clipState.tabSize); break;
    case 'W': t = CollapseBlanks(t, clipState.tabSize); break;
    case 'R': t = AffixLines(t, newest, false); break;
    case 'T': t = AffixLines(t, newest, true); break;
  }
  std::u16string out(t);
  free(t);
  return out;
}

class UnicodeCommands : public CommandTest {
 protected:
  // The control holds "<" text ">" with the text selected.
  static void Select(const std::u16string& text) {
    sim::SetAppWideText(u"<" + text + u">");
    sim::SelectInApp(1, 1 + text.size());
  }
  static std::u16string Inner() {
    const std::u16string& all = sim::AppWideText();
    return all.size() >= 2 ? all.substr(1, all.size() - 2) : all;
  }
};

TEST_F(UnicodeCommands, TextRowsReplaceTheSelectionWithItsWholeTransform) {
  const char16_t newest[] = u"\u00bb\u03c0 ";
  const struct {
    unsigned vk, modifier;
  } rows[] = {{'Q', 0}, {'Z', 0}, {'A', 0}, {'S', 0}, {VK_TAB_KEY, 0}, {VK_TAB_KEY, VK_SHIFT_KEY},
              {'W', 0}, {'R', 0}, {'T', 0}};
  SetTabSize(4);
  CaptureAll({"x"});
  free(HistoryRing[historyHead]);
  HistoryRing[historyHead] = static_cast<char16_t*>(malloc(sizeof newest));
  memcpy(HistoryRing[historyHead], newest, sizeof newest);
  for (const auto& sample : Samples()) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(sample.name) + " key " + std::to_string(row.vk) + (row.modifier ? " shifted" : ""));
      Select(sample.text);

      CapsChord(row.vk, row.modifier);

      const std::u16string expected = sample.text.empty() ? u"" : Transformed(row.vk, row.modifier, sample.text, newest);
      EXPECT_EQ(Inner(), expected);
      if (!sample.text.empty()) {
        EXPECT_EQ(WideClipboard(), expected);
      }
    }
  }
}

// Pinned results, so that a road that loses characters cannot hide behind
// a transform that loses the same ones.
TEST_F(UnicodeCommands, CaseOfGreekAndCyrillicChangesAndEmojiStay) {
  const struct {
    unsigned vk;
    std::u16string in, out;
  } cases[] = {
      {'Q', u"\u03a9\u03bc\u03ad\u03b3\u03b1 \u2713 \u65e5\u672c", u"\u03a9\u039c\u0388\u0393\u0391 \u2713 \u65e5\u672c"},
      {'Z', u"\u041e\u0422\u0427\u0401\u0422", u"\u043e\u0442\u0447\u0451\u0442"},
      {'A', u"a\U0001F600B", u"A\U0001F600b"},
      {'S', u"\u03b1\u03b2 \u0434\u0430", u"\u0391\u03b2 \u0414\u0430"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vk);
    Select(c.in);
    CapsChord(c.vk);
    EXPECT_EQ(Inner(), c.out);
  }
}

TEST_F(UnicodeCommands, CapturesAndStoresKeepTheWholeText) {
  for (const auto& sample : Samples()) {
    if (sample.text.empty()) continue;
    SCOPED_TRACE(sample.name);
    const struct {
      unsigned vk, modifier;
      const char16_t* const* slot;
    } rows[] = {
        {'C', 0, &HistoryRing[0]},  // slot looked up after the command
        {'X', 0, &HistoryRing[0]},
        {'H', 0, &NumberedBuffers[0]},
        {'L', VK_SHIFT_KEY, &NumberedBuffers[3]},
        {VK_NUMPAD9_KEY, VK_CONTROL_KEY, &NumberedBuffers[8]},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.vk);
      Select(sample.text);
      CapsChord(row.vk, row.modifier);
      const char16_t* stored = row.slot == &HistoryRing[0] ? HistoryRing[historyHead] : *row.slot;
      EXPECT_EQ(Slot(stored), sample.text);
    }
    // Plain Control + C is captured as well.
    Select(sample.text);
    sim::KeyDown(VK_CONTROL_KEY);
    sim::Tap('C');
    sim::KeyUp(VK_CONTROL_KEY);
    EXPECT_EQ(Slot(HistoryRing[historyHead]), sample.text);
  }
}

TEST_F(UnicodeCommands, EveryPasteGivesTheWholeText) {
  const auto& samples = Samples();
  // Nine history entries (the newest is the last captured) and nine buffers.
  for (int i = 8; i >= 0; --i) {
    Select(samples[i % samples.size()].text + u"#h");
    CapsChord('C');
  }
  for (int i = 0; i < 9; ++i) {
    Select(samples[i % samples.size()].text + u"#b");
    CapsChord(VK_NUMPAD1_KEY + i, VK_CONTROL_KEY);
  }
  const struct {
    unsigned vk;
    int index;
    bool buffer;
  } rows[] = {{'1', 0, false}, {'5', 4, false}, {'9', 8, false}, {'V', 0, false}, {'Y', 0, true},
              {'U', 1, true},  {'I', 2, true},  {'O', 3, true},  {VK_NUMPAD1_KEY + 6, 6, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.vk);
    sim::SetAppWideText(u"");
    CapsChord(row.vk);
    EXPECT_EQ(sim::AppWideText(), samples[row.index % samples.size()].text + (row.buffer ? u"#b" : u"#h"));
  }
  for (int id : {BUFFER_ID_FIRST + 5, HISTORY_NEWEST + 7}) {
    SCOPED_TRACE(id);
    sim::SetAppWideText(u"");
    EXPECT_TRUE(PasteBuffer(id));
    const int index = id >= HISTORY_ID_FIRST ? id - HISTORY_ID_FIRST : id - BUFFER_ID_FIRST;
    EXPECT_EQ(sim::AppWideText(), samples[index % samples.size()].text + (id >= HISTORY_ID_FIRST ? u"#h" : u"#b"));
  }
}

TEST_F(UnicodeCommands, CapsFPastesFileNamesBeyondTheCodePage) {
  sim::SetClipboardWideFiles({u"C:\\\u041e\u0442\u0447\u0451\u0442 \u2713.txt", u"D:\\\U0001F600"});
  sim::SetAppWideText(u"");
  CapsChord('F');
  EXPECT_EQ(sim::AppWideText(), u"C:\\\u041e\u0442\u0447\u0451\u0442 \u2713.txt,D:\\\U0001F600");
}

// The host's contract stays 8-bit: it reads the ANSI form of a store and
// writes ANSI text, while a paste gives the store's whole text.
TEST_F(UnicodeCommands, TheHostSeesTheAnsiFormAndPastesTheWholeText) {
  Select(u"caf\u00e9 \u03a9");
  CapsChord('H');
  EXPECT_EQ(Store(BUFFER_ID_FIRST), "caf\xE9 ?");
  sim::SetAppWideText(u"");
  EXPECT_TRUE(PasteBuffer(BUFFER_ID_FIRST));
  EXPECT_EQ(sim::AppWideText(), u"caf\u00e9 \u03a9");

  char written[] = "\xC4rger \x80";
  SetBufferData(BUFFER_ID_FIRST + 1, written);
  EXPECT_EQ(Slot(NumberedBuffers[1]), u"\u00c4rger \u20ac");
  SetBufferData(LIVE_CLIPBOARD_ID, written);
  EXPECT_EQ(WideClipboard(), u"\u00c4rger \u20ac");
  EXPECT_EQ(Store(LIVE_CLIPBOARD_ID), "\xC4rger \x80");
}

// An 8-bit program's text goes the 8-bit road where the system offers no
// Unicode form, with the code page's own case tables.
TEST_F(UnicodeCommands, WithoutAUnicodeFormTheEightBitTextIsChangedAsItStands) {
  sim::SynthesizeTextFormats(false);
  sim::SetAppText("<caf\xE9>");
  sim::SelectInApp(1, 5);
  CapsChord('Q');
  EXPECT_EQ(sim::AppText(), "<CAF\xC9>");
  EXPECT_FALSE(sim::ClipboardHasFormat(CF_UNICODETEXT));
}

// When the result cannot be put on the clipboard, the cut selection still is
// there and the paste puts it back: the user loses nothing.
TEST_F(UnicodeCommands, NoMemoryForTheResultPutsTheSelectionBack) {
  for (int failing = 0; failing < 3; ++failing) {
    SCOPED_TRACE(failing);
    Select(u"\u03b1\u03b2\u03b3");
    sim::FailGlobalAllocAfter(failing);
    CapsChord('Q');
    sim::FailGlobalAllocAfter(-1);
    const std::u16string inner = Inner();
    EXPECT_TRUE(inner == u"\u03b1\u03b2\u03b3" || inner == u"\u0391\u0392\u0393") << "never lost or half-done";
  }
  for (int failing = 0; failing < 4; ++failing) {
    SCOPED_TRACE(failing);
    Select(u"\u03b1\u03b2\u03b3");
    FailAllocationAfter(failing);
    CapsChord(VK_TAB_KEY);
    FailAllocationAfter(-1);
    const std::u16string inner = Inner();
    EXPECT_TRUE(inner == u"\u03b1\u03b2\u03b3" || inner == u"\t\u03b1\u03b2\u03b3") << "never lost or half-done";
  }
}

// The host reports the library's own previous write once more after the
// next hot key went out (Wine does, and a busy desktop can): that report is
// not the change the new action waits for.
TEST_F(UnicodeCommands, ALateReportOfAnEarlierChangeDoesNotRunTheNewAction) {
  Select(u"\u03b1\u03b2");
  sim::SetClipboardListener(nullptr);  // "earlier" is not reported yet
  sim::SetClipboardUnicodeText(u"earlier");
  ArmAction(ACT_UPPER_CASE, plat::ForegroundWindow());
  ClipBoardUpdated();  // the late report
  EXPECT_EQ(clipState.pendingAction, ACT_UPPER_CASE);
  EXPECT_EQ(sim::SendCalls(), 0);
  EXPECT_EQ(WideClipboard(), u"earlier");

  sim::SetClipboardListener([] { ClipBoardUpdated(); });
  SendKeySequence(KEYSEQ_CUT);
  sim::PumpHost();
  EXPECT_EQ(Inner(), u"\u0391\u0392");
}

}  // namespace
