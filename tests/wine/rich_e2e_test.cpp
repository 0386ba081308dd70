// The case commands in rich-text programs on the real platform: the shipped
// DLL in a host that forwards every clipboard change, Windows' RichEdit
// control in a process of its own (rich_editor.exe) with bold, italic, a
// colour and a link in the selection, and a program that trades HTML Format
// (clipboard_peer.exe's target). Real injected keys drive the commands.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/clipboard_peer.h"
#include "tests/support/hook_api.h"
#include "tests/support/hook_suite.h"
#include "tests/support/rich_check.h"
#include "tests/support/rich_editor.h"
#include "tests/support/text_convert.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;

HookApi api;

// The document: letter-free text around the selection, which holds a plain
// word, a bold, an italic and a red one, and a link's text, blue and
// underlined. (Wine's RichEdit reads no \field and writes no link effect
// into RTF: a link cannot travel through its RTF at all, the unchanged cut's
// neither, so the link is the look it keeps. The HTML Format test below and
// the native tests carry a real one.)
const char DOCUMENT[] =
    R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}})"
    R"({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;})"
    R"(\f0\fs20 1 plain {\b bold} {\i italic} {\cf1 red} {\ul\cf2 link} 2\par})";
const wchar_t SELECTED[] = L"plain bold italic red link";
const wchar_t UPPER[] = L"PLAIN BOLD ITALIC RED LINK";
constexpr int SELECTION_START = 2, SELECTION_END = 28;

bool Shows(const RichEditor& editor, const wchar_t* text) { return editor.Text().find(text) != std::wstring::npos; }

// A clipboard block's bytes up to its first NUL, "<none>" when there is none.
std::string BlockBytes(UINT format) {
  HANDLE block = GetClipboardData(format);
  const char* data = block ? static_cast<const char*>(GlobalLock(block)) : nullptr;
  if (!data) return "<none>";
  std::string bytes(data, strnlen(data, GlobalSize(block)));
  GlobalUnlock(block);
  return bytes;
}

HGLOBAL BlockOf(const void* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block) {
    memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
  }
  return block;
}

class RichPrograms : public AttachedHookTest<api> {
 protected:
  void SetUp() override {
    AttachedHookTest<api>::SetUp();
    rtf = RegisterClipboardFormatA("Rich Text Format");
    html = RegisterClipboardFormatA("HTML Format");
    own = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(own);
    AttachedHookTest<api>::TearDown();
  }

  // What the control makes of a paste of its own cut's RTF put on the
  // clipboard by another program, unchanged: the same road the command's
  // result takes into it.
  std::string PasteOfTheUnchangedCut() {
    const RichEditor editor(DOCUMENT, "reference");
    if (!editor.ready() || !editor.Select(SELECTION_START, SELECTION_END)) return "<no editor>";
    const DWORD before = GetClipboardSequenceNumber();
    SendMessageW(editor.control(), WM_CUT, 0, 0);
    if (!PumpUntil([&] { return GetClipboardSequenceNumber() != before && IsClipboardFormatAvailable(rtf); }))
      return "<no cut>";
    std::string cut;
    std::wstring text;
    if (!PumpUntil([&] { return OpenClipboard(own) != FALSE; })) return "<clipboard held>";
    cut = BlockBytes(rtf);
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
      text = static_cast<const wchar_t*>(GlobalLock(block));
      GlobalUnlock(block);
    }
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, BlockOf(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
    SetClipboardData(rtf, BlockOf(cut.c_str(), cut.size() + 1));
    CloseClipboard();
    SendMessageW(editor.control(), WM_PASTE, 0, 0);
    if (!PumpUntil([&] { return Shows(editor, SELECTED); }))
      return "<not pasted: " + textconv::Utf8(editor.Text()) + "> after a cut of " + cut;
    return editor.Rtf();
  }

  UINT rtf = 0, html = 0;
  HWND own = nullptr;
};

TEST_F(RichPrograms, CapsQInRichEditKeepsTheFormattingAndUpperCasesTheLetters) {
  const std::string reference = PasteOfTheUnchangedCut();
  ASSERT_EQ(reference.compare(0, 6, "{\\rtf1"), 0) << reference;

  const RichEditor editor(DOCUMENT);
  ASSERT_TRUE(editor.ready());
  ASSERT_TRUE(editor.Select(SELECTION_START, SELECTION_END));
  CapsChord('Q');
  ASSERT_TRUE(PumpUntil([&] { return Shows(editor, UPPER); }, 5000)) << textconv::Utf8(editor.Text());
  const std::string result = editor.Rtf();

  // The control's own RTF of the result is its RTF of the unchanged paste
  // with the letters of its text upper-cased, and nothing else changed.
  const RichRun expected = ChangeRich(RichFormat::RTF, reference, CaseChange::UPPER);
  ASSERT_TRUE(expected.ok) << reference;
  EXPECT_EQ(result, expected.bytes) << "the unchanged cut pasted:\n" << reference;
  // And the formatting is there: bold, italic, the colours, the underline.
  for (const char* mark : {"\\b", "\\i", "\\cf1", "\\cf2", "\\ul", "PLAIN", "BOLD", "ITALIC", "RED", "LINK"})
    EXPECT_NE(result.find(mark), std::string::npos) << mark << " missing in\n" << result;
}

// The number after "`field`:" in an HTML Format header; -1 without one.
long HeaderOffset(const std::string& html, const std::string& field) {
  const size_t at = html.find(field + ":");
  return at == std::string::npos ? -1 : strtol(html.c_str() + at + field.size() + 1, nullptr, 10);
}

// A program that trades HTML Format cuts a word as a bold link: Caps+Q pastes
// the fragment with the word upper-cased and the markup as it was, and the
// header's offsets point at the new block's parts; the same whether the
// result is put there plainly or offered until its paste (restoring on).
TEST_F(RichPrograms, CapsQInAnHtmlProgramPastesTheFragmentChangedWithItsOffsets) {
  const std::string fragment = R"(<a href="http://example.org/Path"><b>ABC</b></a><!-- note -->)";
  for (bool restore : {false, true}) {
    SCOPED_TRACE(restore ? "restoring" : "not restoring");
    api.SetClipboardRestore(restore);
    char folder[MAX_PATH];
    const std::string log = std::string(folder, GetTempPathA(MAX_PATH, folder)) + "corvella-pasted-html-" +
                            std::to_string(GetCurrentProcessId()) + ".log";
    {
      ClipboardPeer target("target \"abc def\" 0 html \"" + log + "\"");
      HWND window = StartTarget(target);
      ASSERT_NE(window, nullptr);
      CapsChord('Q');
      ASSERT_TRUE(PumpUntil([&] { return TargetText(window) == L"ABC def"; }, 5000))
          << textconv::Utf8(TargetText(window));
    }
    std::ifstream file(log, std::ios::binary);
    std::string pasted((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    remove(log.c_str());
    pasted = pasted.substr(0, pasted.find('\0'));
    EXPECT_EQ(pasted, CfHtml(fragment));
    const long startHtml = HeaderOffset(pasted, "StartHTML"), endHtml = HeaderOffset(pasted, "EndHTML");
    const long startFragment = HeaderOffset(pasted, "StartFragment");
    const long endFragment = HeaderOffset(pasted, "EndFragment");
    ASSERT_TRUE(startHtml > 0 && startHtml <= startFragment && startFragment <= endFragment && endFragment <= endHtml)
        << pasted;
    EXPECT_EQ(pasted.compare(static_cast<size_t>(startHtml), 6, "<html>"), 0);
    EXPECT_EQ(static_cast<size_t>(endHtml), pasted.size());
    EXPECT_EQ(pasted.substr(static_cast<size_t>(startFragment), static_cast<size_t>(endFragment - startFragment)),
              fragment);
  }
}

}  // namespace
