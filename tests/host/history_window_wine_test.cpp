// Caps+F1's history window with the shipped host as a user meets it: an
// archive filled before the host starts, real hot keys and typing, the chosen
// item pasted into an editor of this process (another process than the
// host's) with the user's clipboard back afterwards; Escape, a digit,
// Delete and Ctrl+P; and the history's export and import with the real file
// system and the user's sealed key.
#include <gtest/gtest.h>
#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/archive/archive.h"
#include "host/archive/dib.h"
#include "host/archive/search_text.h"
#include "host/win32/history_files.h"
#include "host/win32/history_key_sealer.h"
#include "host/win32/history_window.h"
#include "host/win32/image_codec.h"
#include "host/win32/host_ids.h"
#include "host/win32/startup.h"
#include "tests/support/clipboard_peer.h"
#include "tests/support/dib_blocks.h"
#include "tests/support/host_session.h"
#include "tests/support/program_run.h"
#include "tests/support/text_convert.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;

const std::string BIN = host::ProgramFolder();

std::unique_ptr<archive::Archive> OpenArchive(const std::string& path, archive::KeySealer& sealer) {
  archive::ArchiveOptions options;
  options.path = path;
  options.sealer = &sealer;
  archive::OpenResult result;
  auto opened = archive::Archive::Open(options, result);
  EXPECT_TRUE(opened) << result.message;
  return opened;
}

std::vector<std::u16string> Texts(archive::Archive& archive, std::u16string_view query = {}) {
  std::vector<std::u16string> texts;
  for (const archive::Item& item : archive.Search(query, 100)) texts.push_back(item.text);
  return texts;
}

// The history window of process `pid` once it is on screen; null when it
// does not come.
HWND HistoryWindowOf(DWORD pid) {
  HWND found = nullptr;
  PumpUntil([&] {
    for (HWND w = FindWindowA(host::HISTORY_WINDOW_CLASS, nullptr); w && !found;
         w = FindWindowExA(nullptr, w, host::HISTORY_WINDOW_CLASS, nullptr)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner == pid && IsWindowVisible(w)) found = w;
    }
    return found != nullptr;
  }, 5000);
  return found;
}

int Rows(HWND window) {
  return static_cast<int>(SendMessageW(window, host::UWM_HISTORY_ROW_COUNT, 0, 0));
}

// Keys as the user types them into whatever has the keyboard.
void Type(const std::string& letters) {
  for (char c : letters) InjectTap(static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
}

void Chord(WORD modifier, WORD key) {
  InjectKey(modifier, false);
  InjectTap(key);
  InjectKey(modifier, true);
}

class HistoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempFolder("corvella-history-window");
    std::ofstream(dir_ + "host.ini", std::ios::binary) << "[Corvella]\r\n";
    path_ = dir_ + "CorvellaHistory.db";
  }
  // The items, oldest first, in the archive the host will open.
  void Fill(const std::vector<std::u16string>& texts) {
    auto archive = OpenArchive(path_, sealer_);
    ASSERT_TRUE(archive);
    for (const auto& text : texts) archive->Add(archive::ItemKind::TEXT, text, "seed.exe");
    ASSERT_TRUE(archive->Flush());
  }
  bool FocusEditor() {
    editor_.Focus();
    POINT ignored;
    GetCursorPos(&ignored);
    return PumpUntil([&] { return GetForegroundWindow() == GetAncestor(editor_.edit(), GA_ROOT); });
  }
  // Caps+F1 over the editor, and the history window it brings.
  HWND OpenWindow(DWORD pid) {
    SetWindowTextW(editor_.edit(), L"");
    if (!FocusEditor()) return nullptr;
    CapsChord(VK_F1);
    HWND window = HistoryWindowOf(pid);
    if (window) PumpUntil([&] { return GetForegroundWindow() == window; });
    return window;
  }
  bool Closed(HWND window) {
    return PumpUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); });
  }

  std::string dir_, path_;
  host::HistoryKeySealer sealer_;
  EditApp editor_;
};

const std::u16string GREEK = u"\u03a3\u03bf\u03c6\u03af\u03b1 \u03ba\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1";
const std::u16string CJK = u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8 \U0001F600";

TEST_F(HistoryWindowTest, CapsF1FindsAnItemAndPastesItIntoTheApplicationInFront) {
  Fill({u"SELECT name FROM customers", GREEK, u"zebra crossing notes", CJK, u"the newest copy"});
  ASSERT_TRUE(SetClipboard("the user's own clipboard"));
  bool ready = false, escaped = false, narrowed = false, pasted = false, restored = false, digit = false;
  int deletedRows = -1;
  RunProgram("\"" + BIN + "CorvellaHost.exe\" --hidden \"--ini=" + dir_ + "host.ini\"", [&](const PROCESS_INFORMATION& pi) {
    HWND host = HiddenHostWindowOf(pi);
    ASSERT_TRUE(host);
    ready = PumpUntil([&] {
      for (const std::string& line : HostLogTail(host, 20))
        if (line.find("History: ") != std::string::npos) return true;
      return false;
    }, 10000);
    ASSERT_TRUE(ready) << "the archive did not open";

    // Escape closes it and pastes nothing.
    HWND window = OpenWindow(pi.dwProcessId);
    ASSERT_TRUE(window) << "no history window";
    EXPECT_EQ(Rows(window), 5);
    InjectTap(VK_ESCAPE);
    escaped = Closed(window);
    PumpFor(300);
    EXPECT_EQ(WideTextOf(editor_.edit()), L"");

    // Typing narrows at every keystroke; Enter pastes into the editor.
    window = OpenWindow(pi.dwProcessId);
    ASSERT_TRUE(window);
    Type("zeb");
    narrowed = PumpUntil([&] { return Rows(window) == 1; });
    Type("ra notes");
    PumpUntil([&] { return WideTextOf(GetDlgItem(window, host::ID_HISTORY_SEARCH)) == L"zebra notes"; });
    EXPECT_EQ(Rows(window), 1) << "every word, in any order";
    InjectTap(VK_RETURN);
    pasted = PumpUntil([&] { return WideTextOf(editor_.edit()) == L"zebra crossing notes"; }, 4000);
    restored = PumpUntil([&] { return ClipboardText() == "the user's own clipboard"; }, 4000);
    if (!pasted)
      for (const std::string& line : HostLogTail(host, 6)) printf("  host log: %s\n", line.c_str());

    // With the box empty a digit pastes its row: 2 is the CJK text.
    window = OpenWindow(pi.dwProcessId);
    ASSERT_TRUE(window);
    InjectTap('2');
    digit = PumpUntil([&] { return WideTextOf(editor_.edit()) == textconv::Wide(CJK); }, 4000);
    if (!digit)
      for (const std::string& line : HostLogTail(host, 6)) printf("  host log: %s\n", line.c_str());
    EXPECT_TRUE(Closed(window));

    // Delete removes the selected item (the second), Ctrl+P pins the one
    // that took its row.
    window = OpenWindow(pi.dwProcessId);
    ASSERT_TRUE(window);
    InjectTap(VK_DOWN);
    InjectTap(VK_DELETE);
    PumpUntil([&] { return Rows(window) == 4; });
    deletedRows = Rows(window);
    Chord(VK_CONTROL, 'P');
    PumpFor(300);
    InjectTap(VK_ESCAPE);
    Closed(window);
    PostMessageA(host, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_TRUE(escaped);
  EXPECT_TRUE(narrowed);
  EXPECT_TRUE(pasted) << "editor: " << textconv::Utf8(WideTextOf(editor_.edit()));
  EXPECT_TRUE(restored) << "clipboard: " << ClipboardText();
  EXPECT_TRUE(digit) << "editor: " << textconv::Utf8(WideTextOf(editor_.edit()));
  EXPECT_EQ(deletedRows, 4);
  auto archive = OpenArchive(path_, sealer_);
  ASSERT_TRUE(archive);
  // The CJK text deleted; "zebra crossing notes" pinned, so listed first.
  EXPECT_EQ(Texts(*archive), std::vector<std::u16string>({u"zebra crossing notes", u"the newest copy", GREEK,
                                                          u"SELECT name FROM customers"}));
}

// What Enter hands the library for an item: a text as it was copied; a file
// list as the files (a drop list the shell reads back) and its paths as
// text, one a line, for an editor.
TEST(HistoryItemContent, ATextIsItsTextAndAFileListItsFilesAndPaths) {
  archive::Item text;
  text.text = u"line one\r\n" + GREEK;
  host::ItemContent content = host::ContentOf(text);
  ASSERT_EQ(content.blocks.size(), 1u);
  EXPECT_EQ(content.blocks[0].format, static_cast<unsigned>(CF_UNICODETEXT));
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(content.blocks[0].data)), textconv::Wide(text.text));
  EXPECT_EQ(content.blocks[0].size, (text.text.size() + 1) * sizeof(wchar_t));

  archive::Item files;
  files.kind = archive::ItemKind::FILES;
  const std::vector<std::u16string> paths = {u"C:\\\u0424\u0430\u0439\u043b.txt", u"D:\\b c\\\u65e5.doc"};
  files.text = archive::JoinPaths(paths);
  content = host::ContentOf(files);
  ASSERT_EQ(content.blocks.size(), 2u);
  ASSERT_EQ(content.blocks[0].format, static_cast<unsigned>(CF_HDROP));
  HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE, content.blocks[0].size);
  ASSERT_TRUE(drop);
  std::memcpy(GlobalLock(drop), content.blocks[0].data, content.blocks[0].size);
  GlobalUnlock(drop);
  const auto hdrop = static_cast<HDROP>(drop);
  ASSERT_EQ(DragQueryFileW(hdrop, 0xFFFFFFFF, nullptr, 0), paths.size());
  for (UINT i = 0; i < paths.size(); ++i) {
    wchar_t name[MAX_PATH];
    DragQueryFileW(hdrop, i, name, MAX_PATH);
    EXPECT_EQ(std::wstring(name), textconv::Wide(paths[i]));
  }
  GlobalFree(drop);
  EXPECT_EQ(content.blocks[1].format, static_cast<unsigned>(CF_UNICODETEXT));
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(content.blocks[1].data)),
            textconv::Wide(paths[0]) + L"\r\n" + textconv::Wide(paths[1]));
}

// Export writes every item, or a query's matches, as JSON Lines; import
// merges a file without duplicates, and a malformed line imports nothing.
TEST_F(HistoryWindowTest, ExportAndImportGoRoundAndAMalformedLineImportsNothing) {
  auto source = OpenArchive(path_, sealer_);
  ASSERT_TRUE(source);
  source->Add(archive::ItemKind::TEXT, GREEK, "notepad.exe");
  source->Add(archive::ItemKind::FILES, archive::JoinPaths({u"C:\\\u0424\u0430\u0439\u043b.txt", u"D:\\b c"}), "explorer.exe");
  source->Add(archive::ItemKind::TEXT, CJK, "wordpad.exe");
  ASSERT_TRUE(source->Flush());
  source->SetPinned(source->Search(u"", 1)[0].id, true);
  ASSERT_TRUE(source->Flush());

  std::string message;
  const std::string all = dir_ + "all.jsonl", some = dir_ + "some.jsonl";
  ASSERT_TRUE(host::ExportHistoryTo(all, *source, u"", message)) << message;
  ASSERT_TRUE(host::ExportHistoryTo(some, *source, u"\u03c3\u03bf\u03c6\u03af\u03b1", message)) << message;
  const std::string allLines = ReadFileBytes(all), someLines = ReadFileBytes(some);
  EXPECT_EQ(std::count(allLines.begin(), allLines.end(), '\n'), 3);
  EXPECT_EQ(std::count(someLines.begin(), someLines.end(), '\n'), 1) << "the matches of the query alone";

  const std::string otherDir = TempFolder("corvella-history-import");
  auto target = OpenArchive(otherDir + "CorvellaHistory.db", sealer_);
  ASSERT_TRUE(target);
  archive::ImportResult first = host::ImportHistoryFrom(some, *target);
  EXPECT_TRUE(first.ok) << first.message;
  EXPECT_EQ(first.added, 1);
  archive::ImportResult second = host::ImportHistoryFrom(all, *target);
  EXPECT_TRUE(second.ok) << second.message;
  EXPECT_EQ(second.added, 2);
  EXPECT_EQ(second.merged, 1) << "the item there already is not added again";
  const std::vector<archive::Item> before = source->Search(u"", 10), after = target->Search(u"", 10);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].text, before[i].text);
    EXPECT_EQ(after[i].kind, before[i].kind);
    EXPECT_EQ(after[i].program, before[i].program);
    EXPECT_EQ(after[i].pinned, before[i].pinned);
    EXPECT_EQ(after[i].copiedMs, before[i].copiedMs);
  }

  // Two good lines, then one that is none: nothing of the file goes in.
  const std::string broken = dir_ + "broken.jsonl";
  std::ofstream(broken, std::ios::binary) << "{\"text\":\"new one\",\"time\":\"2027-01-03T10:00:00.000Z\",\"program\":\"a.exe\",\"pinned\":false}\n"
                                          << "{\"text\":\"new two\",\"time\":\"2027-01-03T10:00:01.000Z\",\"program\":\"a.exe\",\"pinned\":false}\n"
                                          << "{\"text\": unquoted}\n";
  const archive::ImportResult bad = host::ImportHistoryFrom(broken, *target);
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.badLine, 3);
  EXPECT_NE(bad.message.find("line 3"), std::string::npos) << bad.message;
  EXPECT_EQ(target->Count(), 3);
}

// A picture in the window: its row says its size, the preview shows it, and
// Enter pastes it into the program in front as CF_DIB (pixel for pixel) and
// as the PNG it was kept as, the user's clipboard given back.
TEST_F(HistoryWindowTest, APictureIsShownAndEnterPastesItAsAPicture) {
  const archive::Pixels picture = dibblock::Picture(160, 90, true);
  std::string keptPng;
  {
    host::ComApartment com;
    host::PngCodec codec;
    archive::Image image;
    std::string why;
    ASSERT_TRUE(host::ImageFromPixels(codec, picture, std::string(), image, why)) << why;
    keptPng = image.png;
    auto archive = OpenArchive(path_, sealer_);
    ASSERT_TRUE(archive);
    archive->Add(archive::ItemKind::TEXT, u"a text before", "seed.exe");
    archive->AddImage(std::move(image), "mspaint.exe");
    archive->Add(archive::ItemKind::TEXT, u"a text after", "seed.exe");
    ASSERT_TRUE(archive->Flush());
  }
  ASSERT_TRUE(SetClipboard("the user's own clipboard"));
  const std::string out = dir_ + "pasted";
  bool shown = false, pasted = false, restored = false;
  RunProgram("\"" + BIN + "CorvellaHost.exe\" --hidden \"--ini=" + dir_ + "host.ini\"", [&](const PROCESS_INFORMATION& pi) {
    HWND host = HiddenHostWindowOf(pi);
    ASSERT_TRUE(host);
    ASSERT_TRUE(PumpUntil([&] {
      for (const std::string& line : HostLogTail(host, 20))
        if (line.find("History: ") != std::string::npos) return true;
      return false;
    }, 10000)) << "the archive did not open";
    ClipboardPeer target("paste \"" + out + "\"", "image_peer.exe");
    ASSERT_TRUE(target.started());
    HWND peer = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
      peer = FindWindowW(L"CorvellaImagePeer", L"image_peer");
      DWORD owner = 0;
      if (peer) GetWindowThreadProcessId(peer, &owner);
      return peer && owner == target.id();
    }, 10000));
    SetForegroundWindow(peer);
    ASSERT_TRUE(PumpUntil([&] { return GetForegroundWindow() == peer && GetWindowLongPtrW(peer, GWLP_USERDATA) == 1; }));
    CapsChord(VK_F1);
    HWND window = HistoryWindowOf(pi.dwProcessId);
    ASSERT_TRUE(window) << "no history window";
    PumpUntil([&] { return GetForegroundWindow() == window; });
    Type("image");
    PumpUntil([&] { return Rows(window) == 1; });
    EXPECT_EQ(Rows(window), 1) << "a picture is found by \"image\"";
    shown = PumpUntil([&] { return IsWindowVisible(GetDlgItem(window, host::ID_HISTORY_PICTURE)) != FALSE; });
    InjectTap(VK_RETURN);
    pasted = PumpUntil([&] { return GetFileAttributesA((out + ".done").c_str()) != INVALID_FILE_ATTRIBUTES; }, 5000);
    restored = PumpUntil([&] { return ClipboardText() == "the user's own clipboard"; }, 4000);
    if (!pasted) {
      for (const std::string& line : HostLogTail(host, 6)) printf("  host log: %s\n", line.c_str());
      printf("  host status: %s\n", textconv::Utf8(WideTextOf(GetDlgItem(host, host::ID_STATUS))).c_str());
    }
    PostMessageA(host, WM_COMMAND, host::IDM_EXIT, 0);
  });
  EXPECT_TRUE(shown) << "the preview shows no picture";
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(restored) << "clipboard: " << ClipboardText();
  std::ifstream dibFile(out + ".dib", std::ios::binary), pngFile(out + ".png", std::ios::binary);
  const std::string dib((std::istreambuf_iterator<char>(dibFile)), std::istreambuf_iterator<char>());
  const std::string png((std::istreambuf_iterator<char>(pngFile)), std::istreambuf_iterator<char>());
  archive::Pixels back;
  std::string why;
  ASSERT_EQ(archive::ReadDib(dib, 32u << 20, back, why), archive::ImageVerdict::OK) << why;
  EXPECT_EQ(back.width, picture.width);
  EXPECT_EQ(back.hasAlpha, true);
  EXPECT_TRUE(back.bgra == picture.bgra) << "the pasted pixels differ";
  EXPECT_EQ(png, keptPng);
}

}  // namespace
