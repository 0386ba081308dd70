// Clipboard access against the simulated clipboard: the three operations,
// the helpers the history capture uses, every failure path, and the parts of
// the simulated clipboard that the library's tests rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hook/clipboard.h"
#include "hook/heap.h"
#include "platform/clipboard.h"
#include "platform/sim/clipboard.h"

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + names[i];
  return out;
}

// Takes over a heap string from the library.
std::string Take(char* text) {
  std::string out(text);
  free(text);
  return out;
}

// Every test ends with the clipboard closed, no block left locked, no global
// block outside the clipboard (none leaked, none lost) and no misuse.
class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetClipboard();
    FailAllocationAfter(-1);
  }
  void TearDown() override {
    EXPECT_FALSE(sim::ClipboardIsOpen());
    EXPECT_EQ(sim::LockedGlobalBlocks(), 0);
    EXPECT_EQ(sim::LiveGlobalBlocks(), sim::ClipboardFormatCount()) << "a global block leaked";
    for (const auto& misuse : sim::ClipboardMisuses()) ADD_FAILURE() << misuse;
    sim::ResetClipboard();
    FailAllocationAfter(-1);
  }
};

// A clipboard state and a way to put it there, for tables of cases.
struct Content {
  const char* name;
  std::function<void()> put;
};

const std::vector<Content>& Contents() {
  static const std::vector<Content> contents = {
      {"empty", [] {}},
      {"text", [] { sim::SetClipboardText("before"); }},
      {"files", [] { sim::SetClipboardFiles({"C:\\a.txt", "C:\\b.txt"}); }},
      {"text and a registered format",
       [] {
         sim::SetClipboardText("before");
         sim::SetClipboardRegisteredFormat("Rich Text Format", "{\\rtf1}");
       }},
  };
  return contents;
}

// --- SetClipboardText -------------------------------------------------------

struct TextCase {
  const char* name;
  std::string text;
};

class SetClipboardTextCases : public ClipboardTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(SetClipboardTextCases, ReplacesEverythingWithOneBlockOfTheTextAndANul) {
  for (const auto& before : Contents()) {
    SCOPED_TRACE(before.name);
    sim::ResetClipboard();
    before.put();
    const unsigned sequence = sim::ClipboardSequence();

    SetClipboardText(GetParam().text.c_str());

    EXPECT_EQ(sim::ClipboardBytes(CF_TEXT), GetParam().text + '\0');
    EXPECT_EQ(sim::ClipboardFormatCount(), 1);
    EXPECT_GT(sim::ClipboardSequence(), sequence);
    EXPECT_EQ(sim::ClipboardOpenCalls(), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, SetClipboardTextCases,
                         ::testing::Values(TextCase{"Word", "hello"}, TextCase{"Empty", ""},
                                           TextCase{"CommasAndBlanks", " a, b ,c "},
                                           TextCase{"Lines", "one\r\ntwo\r\n"},
                                           TextCase{"HighAnsi", "\xE9\xC4\x9A\xFF\x80"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, SetClipboardTextOfNullDoesNotOpenTheClipboard) {
  sim::SetClipboardFiles({"C:\\a.txt"});
  const unsigned sequence = sim::ClipboardSequence();
  SetClipboardText(nullptr);
  EXPECT_EQ(sim::ClipboardOpenCalls(), 0);
  EXPECT_EQ(sim::ClipboardSequence(), sequence);
  EXPECT_TRUE(sim::ClipboardHasFormat(CF_HDROP));
}

TEST_F(ClipboardTest, SetClipboardTextLeavesTheCallersStringAsItWas) {
  char text[] = "mine";
  SetClipboardText(text);
  EXPECT_STREQ(text, "mine");
  text[0] = 'X';
  EXPECT_EQ(sim::ClipboardText(), "mine");
}

struct BlockFault {
  const char* name;
  std::function<void()> arm;
};

class SetClipboardTextFaults : public ClipboardTest, public ::testing::WithParamInterface<BlockFault> {};

// The clipboard was emptied before the block failed: it stays empty, and a
// block that could not be locked or was refused is freed.
TEST_P(SetClipboardTextFaults, LeaveTheClipboardEmptyAndNoBlockBehind) {
  sim::SetClipboardText("before");
  sim::SetClipboardRegisteredFormat("Rich Text Format", "{\\rtf1}");
  GetParam().arm();
  SetClipboardText("new");
  EXPECT_EQ(sim::ClipboardFormatCount(), 0);
  EXPECT_EQ(sim::LiveGlobalBlocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SetClipboardTextFaults,
    ::testing::Values(BlockFault{"AllocationFails", [] { sim::FailGlobalAllocAfter(0); }},
                      BlockFault{"LockFails", [] { sim::FailGlobalLock(true); }},
                      BlockFault{"ClipboardRefusesTheBlock", [] { sim::RefuseClipboardData(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, SixtyFourMebibytesGoOnAndComeBackWhole) {
  std::string big(64u << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  SetClipboardText(big.c_str());
  EXPECT_EQ(sim::ClipboardBytes(CF_TEXT)->size(), big.size() + 1);
  char* copy = GetClipboardTextCopy();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(strlen(copy), big.size());
  EXPECT_EQ(memcmp(copy, big.data(), big.size()), 0);
  free(copy);
}

// --- GetClipboardTextCopy ---------------------------------------------------

TEST_F(ClipboardTest, GetClipboardTextCopyGivesAPrivateCopyAndLeavesTheBlock) {
  for (const std::string text : {"hello", "", " a, b ", "\xE9t\xE9"}) {
    SCOPED_TRACE(text);
    sim::SetClipboardText(text);
    const unsigned sequence = sim::ClipboardSequence();
    char* copy = GetClipboardTextCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Take(copy), text);
    EXPECT_EQ(sim::ClipboardBytes(CF_TEXT), text + '\0');
    EXPECT_EQ(sim::ClipboardSequence(), sequence);
  }
}

// The block's end is the text's end when another application left the NUL
// out; the simulated block has exactly its bytes, so a read past it fails
// the sanitizer.
TEST_F(ClipboardTest, GetClipboardTextCopyStopsAtTheFirstNulOrTheBlocksEnd) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"abc", "abc"},
      {"x", "x"},
      {std::string("ab\0cd", 5), "ab"},
      {std::string("\0tail", 5), ""},
      {std::string("full\0", 5), "full"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sim::SetClipboardRawText(c.bytes);
    char* copy = GetClipboardTextCopy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Take(copy), c.text);
  }
}

TEST_F(ClipboardTest, GetClipboardTextCopyIsNullWhenThereIsNoReadableText) {
  const Content cases[] = {
      {"empty clipboard", [] {}},
      {"files only", [] { sim::SetClipboardFiles({"C:\\a.txt"}); }},
      {"another format only", [] { sim::SetClipboardRegisteredFormat("HTML Format", "<b>x</b>"); }},
      {"zero-size text block", [] { sim::SetClipboardRawText(""); }},
      {"held by another process",
       [] {
         sim::SetClipboardText("held");
         sim::HoldClipboard(true);
       }},
      {"text block cannot be locked",
       [] {
         sim::SetClipboardText("locked");
         sim::FailGlobalLock(true);
       }},
      {"no memory for the copy",
       [] {
         sim::SetClipboardText("no memory");
         FailAllocationAfter(0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ResetClipboard();
    FailAllocationAfter(-1);
    c.put();
    const auto before = sim::ClipboardText();
    EXPECT_EQ(GetClipboardTextCopy(), nullptr);
    EXPECT_EQ(sim::ClipboardText(), before);
  }
}

// --- Helpers for a caller that has the clipboard open -----------------------

TEST_F(ClipboardTest, CopyOpenClipboardTextTellsNoTextFromNoMemory) {
  const struct {
    const char* name;
    std::function<void()> put;
    bool found;
    const char* copy;
  } cases[] = {
      {"text", [] { sim::SetClipboardText("abc"); }, true, "abc"},
      {"text without NUL", [] { sim::SetClipboardRawText("abc"); }, true, "abc"},
      {"no memory for the copy",
       [] {
         sim::SetClipboardText("abc");
         FailAllocationAfter(0);
       },
       true, nullptr},
      {"no text", [] { sim::SetClipboardFiles({"C:\\a"}); }, false, nullptr},
      {"block cannot be locked",
       [] {
         sim::SetClipboardText("abc");
         sim::FailGlobalLock(true);
       },
       false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ResetClipboard();
    FailAllocationAfter(-1);
    c.put();
    ASSERT_TRUE(plat::OpenClipboardUnowned());
    char* copy = reinterpret_cast<char*>(1);
    EXPECT_EQ(CopyOpenClipboardText(&copy), c.found);
    EXPECT_EQ(sim::LockedGlobalBlocks(), 0);
    plat::CloseOpenClipboard();
    if (c.copy) {
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(Take(copy), c.copy);
    } else {
      EXPECT_EQ(copy, nullptr);
    }
  }
}

TEST_F(ClipboardTest, ContentMarkedByItsOwnerIsPrivate) {
  const std::string dword0("\0\0\0\0", 4);
  const std::string dword1("\1\0\0\0", 4);
  const struct {
    const char* name;
    std::function<void()> mark;
    bool isPrivate;
  } cases[] = {
      {"plain text", [] {}, false},
      {"excluded from monitors",
       [] { sim::SetClipboardRegisteredFormat("ExcludeClipboardContentFromMonitorProcessing", "x"); }, true},
      {"excluded from monitors, empty block",
       [] { sim::SetClipboardRegisteredFormat("ExcludeClipboardContentFromMonitorProcessing", ""); }, true},
      {"viewer ignore", [] { sim::SetClipboardRegisteredFormat("Clipboard Viewer Ignore", "x"); }, true},
      {"viewer ignore, other case", [] { sim::SetClipboardRegisteredFormat("CLIPBOARD VIEWER IGNORE", ""); },
       true},
      {"history refused", [&] { sim::SetClipboardRegisteredFormat("CanIncludeInClipboardHistory", dword0); },
       true},
      {"history refused, longer block",
       [&] { sim::SetClipboardRegisteredFormat("CanIncludeInClipboardHistory", dword0 + "pad"); }, true},
      {"history allowed", [&] { sim::SetClipboardRegisteredFormat("CanIncludeInClipboardHistory", dword1); },
       false},
      {"history allowed by any non-zero value",
       [] { sim::SetClipboardRegisteredFormat("CanIncludeInClipboardHistory", std::string("\0\1\0\0", 4)); },
       false},
      {"history block too short for a DWORD",
       [] { sim::SetClipboardRegisteredFormat("CanIncludeInClipboardHistory", std::string(2, '\0')); }, false},
      {"an unrelated registered format", [] { sim::SetClipboardRegisteredFormat("HTML Format", ""); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ResetClipboard();
    sim::SetClipboardText("secret");
    c.mark();
    ASSERT_TRUE(plat::OpenClipboardUnowned());
    EXPECT_EQ(ClipboardContentIsPrivate(), c.isPrivate);
    EXPECT_TRUE(sim::ClipboardIsOpen()) << "the caller's session must stay open";
    plat::CloseOpenClipboard();
    EXPECT_EQ(sim::ClipboardOpenCalls(), 1);
    EXPECT_EQ(sim::ClipboardText(), "secret");
  }
}

// --- FileListToText ---------------------------------------------------------

struct FileListCase {
  const char* name;
  std::vector<std::string> files;
};

class FileListCases : public ClipboardTest, public ::testing::WithParamInterface<FileListCase> {};

TEST_P(FileListCases, ReplaceTheListWithTheNamesJoinedByCommas) {
  sim::SetClipboardFiles(GetParam().files);
  sim::SetClipboardRegisteredFormat("Preferred DropEffect", std::string("\1\0\0\0", 4));
  EXPECT_TRUE(FileListToText());
  EXPECT_EQ(sim::ClipboardText(), Joined(GetParam().files));
  EXPECT_EQ(sim::ClipboardFormatCount(), 1) << "the file list and its companions are gone";
  // One session to read the list, then one to write the text: never nested.
  EXPECT_EQ(sim::ClipboardOpenCalls(), 2);
}

std::vector<std::string> ManyNames(int n) {
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i) names.push_back("C:\\Users\\Me\\My Files, old\\file " + std::to_string(i) + ".txt");
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FileListCases,
    ::testing::Values(FileListCase{"One", {"C:\\only.txt"}},
                      FileListCase{"Three", {"C:\\dir\\a", "C:\\dir\\b", "C:\\dir\\c"}},
                      FileListCase{"CommasAndBlanks",
                                   {"C:\\My Files\\a, b.txt", "D:\\,,", " lead and trail ", "E:\\x,y z"}},
                      FileListCase{"TenThousand", ManyNames(10000)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ClipboardTest, WideFileListNamesComeInTheAnsiCodePage) {
  sim::SetClipboardWideFiles({u"C:\\caf\u00e9.txt", u"C:\\\u20ac and \u4e2d.txt"});
  EXPECT_TRUE(FileListToText());
  EXPECT_EQ(sim::ClipboardText(), "C:\\caf\xE9.txt,C:\\\x80 and ?.txt");
}

TEST_F(ClipboardTest, FileListToTextLeavesTheClipboardAloneWithoutFiles) {
  const Content cases[] = {
      {"empty clipboard", [] {}},
      {"text only", [] { sim::SetClipboardText("just text"); }},
      {"a list of no files", [] { sim::SetClipboardFiles({}); }},
      {"held by another process",
       [] {
         sim::SetClipboardFiles({"C:\\a"});
         sim::HoldClipboard(true);
       }},
      {"list cannot be locked",
       [] {
         sim::SetClipboardFiles({"C:\\a"});
         sim::FailGlobalLock(true);
       }},
      {"no memory for the only name",
       [] {
         sim::SetClipboardFiles({"C:\\a"});
         FailAllocationAfter(0);
       }},
      {"no memory for the list of the only name",
       [] {
         sim::SetClipboardFiles({"C:\\a"});
         FailAllocationAfter(1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim::ResetClipboard();
    FailAllocationAfter(-1);
    c.put();
    const auto text = sim::ClipboardBytes(CF_TEXT);
    const auto files = sim::ClipboardBytes(CF_HDROP);
    const unsigned sequence = sim::ClipboardSequence();
    EXPECT_FALSE(FileListToText());
    EXPECT_EQ(sim::ClipboardBytes(CF_TEXT), text);
    EXPECT_EQ(sim::ClipboardBytes(CF_HDROP), files);
    EXPECT_EQ(sim::ClipboardSequence(), sequence);
    EXPECT_LE(sim::ClipboardOpenCalls(), 1);
  }
}

// Each name costs two allocations, its buffer and the list grown by it; a
// failure at either leaves out that name and no other.
TEST_F(ClipboardTest, FileListToTextLeavesOutANameItHasNoMemoryFor) {
  const std::vector<std::string> files = {"C:\\one", "C:\\two, too", "C:\\three"};
  sim::SetClipboardFiles(files);
  ASSERT_TRUE(FileListToText());
  const int perList = AllocationAttempts();
  ASSERT_EQ(perList, 2 * static_cast<int>(files.size()));

  for (int n = 0; n < perList; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    sim::ResetClipboard();
    sim::SetClipboardFiles(files);
    FailAllocationAfter(n);
    EXPECT_TRUE(FileListToText());
    std::vector<std::string> kept = files;
    kept.erase(kept.begin() + n / 2);
    EXPECT_EQ(sim::ClipboardText(), Joined(kept));
  }
}

// The text is written as SetClipboardText writes it: the clipboard was
// emptied before the block failed, and the list is freed either way.
TEST_F(ClipboardTest, FileListToTextWithoutAGlobalBlockLeavesTheClipboardEmpty) {
  sim::SetClipboardFiles({"C:\\a", "C:\\b"});
  sim::FailGlobalAllocAfter(0);
  EXPECT_TRUE(FileListToText());
  EXPECT_EQ(sim::ClipboardFormatCount(), 0);
}

TEST_F(ClipboardTest, EveryOperationFailsQuietlyWhileAnotherProcessHoldsTheClipboard) {
  sim::SetClipboardFiles({"C:\\a"});
  sim::HoldClipboard(true);
  const auto files = sim::ClipboardBytes(CF_HDROP);
  SetClipboardText("new");
  EXPECT_EQ(GetClipboardTextCopy(), nullptr);
  EXPECT_FALSE(FileListToText());
  EXPECT_EQ(sim::ClipboardBytes(CF_HDROP), files);
  EXPECT_EQ(sim::ClipboardFormatCount(), 1);
  EXPECT_EQ(sim::ClipboardSequence(), 2u) << "only the file manager's own empty and set";
  EXPECT_EQ(sim::ClipboardOpenCalls(), 3) << "one attempt each, no retry";
}

// --- The simulated clipboard ------------------------------------------------

using SimClipboard = ClipboardTest;

// The file-list query as shell32 answers it; the Wine suite checks the same
// answers against the real one.
TEST_F(SimClipboard, FileListQueryAnswersAsTheSystemDoes) {
  sim::SetClipboardFiles({"C:\\a.txt", "C:\\longer name.txt"});
  ASSERT_TRUE(plat::OpenClipboardUnowned());
  plat::GlobalHandle drop = plat::ClipboardData(CF_HDROP);
  ASSERT_NE(drop, nullptr);
  char buffer[32];
  EXPECT_EQ(plat::QueryDropFile(drop, plat::DROP_FILE_COUNT, nullptr, 0), 2u);
  EXPECT_EQ(plat::QueryDropFile(drop, 1, nullptr, 0), 18u);
  EXPECT_EQ(plat::QueryDropFile(drop, 1, buffer, sizeof buffer), 18u);
  EXPECT_STREQ(buffer, "C:\\longer name.txt");
  EXPECT_EQ(plat::QueryDropFile(drop, 1, buffer, 7), 6u);
  EXPECT_STREQ(buffer, "C:\\lon");
  EXPECT_EQ(plat::QueryDropFile(drop, 2, nullptr, 0), 0u);
  plat::CloseOpenClipboard();
}

TEST_F(SimClipboard, RegisteredFormatsAreNumberedByCaseInsensitiveName) {
  const unsigned a = plat::RegisterClipboardFormatByName("Corvella Test");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(plat::RegisterClipboardFormatByName("corvella TEST"), a);
  EXPECT_NE(plat::RegisterClipboardFormatByName("Corvella Test 2"), a);
  EXPECT_EQ(plat::RegisterClipboardFormatByName(""), 0u);
}

TEST_F(SimClipboard, ABlockBelongsToTheClipboardOnlyWhenItWasTaken) {
  ASSERT_TRUE(plat::OpenClipboardUnowned());
  plat::GlobalHandle kept = plat::AllocGlobal(GMEM_MOVEABLE, 4);
  sim::RefuseClipboardData(true);
  EXPECT_EQ(plat::SetClipboardBlock(CF_TEXT, kept), nullptr);
  sim::RefuseClipboardData(false);
  EXPECT_EQ(sim::LiveGlobalBlocks(), 1);
  plat::FreeGlobal(kept);
  EXPECT_TRUE(sim::ClipboardMisuses().empty());

  plat::GlobalHandle taken = plat::AllocGlobal(GMEM_MOVEABLE, 4);
  EXPECT_EQ(plat::SetClipboardBlock(CF_TEXT, taken), taken);
  plat::FreeGlobal(taken);
  EXPECT_EQ(sim::ClipboardMisuses().size(), 1u) << "freeing the clipboard's block is a fault";
  EXPECT_EQ(plat::LockGlobal(plat::AllocGlobal(GMEM_MOVEABLE, 0)), nullptr) << "zero-size blocks do not lock";
  plat::CloseOpenClipboard();
  sim::ResetClipboard();  // the misuse above was deliberate
}

}  // namespace
