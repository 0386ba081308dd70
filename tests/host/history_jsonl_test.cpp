// Export and import: the JSON line of an item and back, the archive written
// out and merged into another without duplicates, and a malformed file that
// imports nothing and names its line.
#include <sstream>

#include "host/archive/history_jsonl.h"
#include "tests/host/archive_fixture.h"

namespace archivetest {
namespace {

using archive::Item;
using archive::ItemKind;

TEST(HistoryJsonl, TimesAreUtcToTheMillisecond) {
  struct Case {
    int64_t ms;
    const char* text;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1799000000000, "2027-01-03T18:13:20.000Z"},
      {951782400123, "2000-02-29T00:00:00.123Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(archive::FormatUtcTime(c.ms), c.text);
    int64_t back = 7;
    ASSERT_TRUE(archive::ParseUtcTime(c.text, back));
    EXPECT_EQ(back, c.ms);
  }
  for (const char* bad : {"2027-02-29T00:00:00.000Z", "2027-01-03 18:13:20.000Z", "2027-01-03T24:00:00.000Z",
                          "2027-01-03T18:13:20Z", "2027-13-03T18:13:20.000Z"}) {
    int64_t ms;
    EXPECT_FALSE(archive::ParseUtcTime(bad, ms)) << bad;
  }
}

TEST(HistoryJsonl, AnItemComesBackUnitForUnit) {
  Item text;
  text.text = std::u16string(u"quote \" backslash \\ tab\t line\r\n Ω 日本 😀 ") + char16_t(0xDC00) + u" \x01";
  text.copiedMs = 1799000000123;
  text.program = "notepad.exe";
  text.pinned = true;
  Item files;
  files.kind = ItemKind::FILES;
  files.text = archive::JoinPaths({u"C:\\Users\\Ана\\a \"b\".txt", u"D:\\照片"});
  files.copiedMs = 5;
  for (const Item& item : {text, files}) {
    const std::string line = archive::ItemToJsonLine(item);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    Item back;
    std::string why;
    ASSERT_TRUE(archive::ItemFromJsonLine(line, back, why)) << why << "\n" << line;
    EXPECT_EQ(back.kind, item.kind);
    EXPECT_EQ(back.text, item.text);
    EXPECT_EQ(back.copiedMs, item.copiedMs);
    EXPECT_EQ(back.program, item.program);
    EXPECT_EQ(back.pinned, item.pinned);
  }
  EXPECT_EQ(archive::ItemToJsonLine(files),
            "{\"paths\":[\"C:\\\\Users\\\\Ана\\\\a \\\"b\\\".txt\",\"D:\\\\照片\"],\"time\":\"1970-01-01T00:00:00.005Z\","
            "\"program\":\"\",\"pinned\":false}");
}

TEST(HistoryJsonl, MalformedLinesSayWhatIsWrong) {
  const char* bad[] = {
      "",
      "[1,2]",
      "{\"text\":\"a\"}",
      "{\"time\":\"2027-01-03T18:13:20.000Z\"}",
      "{\"text\":\"a\",\"time\":\"yesterday\"}",
      "{\"text\":\"a\",\"time\":\"2027-01-03T18:13:20.000Z\",\"colour\":1}",
      "{\"text\":\"a\",\"paths\":[\"b\"],\"time\":\"2027-01-03T18:13:20.000Z\"}",
      "{\"text\":\"\",\"time\":\"2027-01-03T18:13:20.000Z\"}",
      "{\"paths\":[],\"time\":\"2027-01-03T18:13:20.000Z\"}",
      "{\"text\":\"a\\q\",\"time\":\"2027-01-03T18:13:20.000Z\"}",
      "{\"text\":\"a\",\"time\":\"2027-01-03T18:13:20.000Z\",\"pinned\":1}",
      "{\"text\":\"a\",\"time\":\"2027-01-03T18:13:20.000Z\"} trailing",
      "{\"text\":\"\xff\",\"time\":\"2027-01-03T18:13:20.000Z\"}",
      "{\"text\":\"a\",\"time\":\"2027-01-03T18:13:20.000Z\"",
  };
  for (const char* line : bad) {
    Item item;
    std::string why;
    EXPECT_FALSE(archive::ItemFromJsonLine(line, item, why)) << line;
    EXPECT_FALSE(why.empty()) << line;
  }
}

TEST_F(ArchiveTest, ExportThenImportMergesWithoutDuplicates) {
  ASSERT_EQ(Open(), archive::OpenResult::State::CREATED);
  for (const char16_t* t : {u"alpha one", u"beta two", u"gamma three ΓΆΜΜΑ", u"delta four"}) AddText(t);
  now_ += 1000;
  archive_->Add(ItemKind::FILES, archive::JoinPaths({u"C:\\a.txt", u"C:\\б.txt"}), "explorer.exe");
  archive_->SetPinned(IdOf(u"beta two"), true);
  std::ostringstream everything, matches;
  ASSERT_TRUE(archive_->Flush());
  ASSERT_TRUE(archive_->Export(everything));
  ASSERT_TRUE(archive_->Export(matches, u"γάμμα"));
  const std::string lines = everything.str();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5);
  EXPECT_EQ(matches.str(), archive::ItemToJsonLine(archive_->Search(u"gamma")[0]) + "\n");
  const std::vector<Item> before = archive_->Search(u"", 100);

  // Into a new archive: the same items, times, programs, pins and order.
  Fresh();
  ASSERT_EQ(Open(), archive::OpenResult::State::CREATED);
  AddText(u"delta four");  // there already, and newer than the file's
  AddText(u"epsilon five");
  std::istringstream in(everything.str());
  const archive::ImportResult result = archive_->Import(in);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.added, 4);
  EXPECT_EQ(result.merged, 1);
  const std::vector<Item> after = archive_->Search(u"", 100);
  std::vector<std::u16string> order;
  for (const Item& item : after) order.push_back(item.text.substr(0, item.text.find(u' ')));
  EXPECT_EQ(order, (std::vector<std::u16string>{u"beta", u"epsilon", u"delta", u"C:\\a.txt\nC:\\б.txt", u"gamma",
                                                u"alpha"}));
  for (const Item& was : before) {
    if (was.text == u"delta four") continue;  // the newer copy holds its place
    SCOPED_TRACE(archive::ToUtf8(was.text));
    const auto is = std::find_if(after.begin(), after.end(), [&](const Item& i) { return i.text == was.text; });
    ASSERT_NE(is, after.end());
    EXPECT_EQ(is->kind, was.kind);
    EXPECT_EQ(is->copiedMs, was.copiedMs);
    EXPECT_EQ(is->program, was.program);
    EXPECT_EQ(is->pinned, was.pinned);
  }
  EXPECT_EQ(archive_->Search(u"γάμμα").size(), 1u);

  // The same file again adds nothing.
  std::istringstream again(everything.str());
  const archive::ImportResult second = archive_->Import(again);
  EXPECT_TRUE(second.ok);
  EXPECT_EQ(second.added, 0);
  EXPECT_EQ(second.merged, 5);
  EXPECT_EQ(archive_->Count(), 6);
}

// An import fills the index after its rows: every imported item is found by
// its words whichever order the file has, an item the same file holds twice
// is found once, one that a limit removed at once is found no more, and the
// archive goes on (adds, deletes, the check) as before.
TEST_F(ArchiveTest, ImportedItemsAreFoundByTheirWords) {
  struct Case {
    const char* name;
    // The imported items' times in seconds after the archive's newest, in
    // the file's order; times ten apart are the same text.
    std::vector<int> file;
    int64_t maxItems;
    std::vector<int> found;  // the times of the imported items left, newest first
  } cases[] = {
      {"newest first, as an export writes", {9, 7, 5, 3}, 0, {9, 7, 5, 3}},
      {"oldest first, after the archive's own", {3, 5, 7, 9}, 0, {9, 7, 5, 3}},
      {"older than the archive's own", {-9, -7}, 0, {-7, -9}},
      {"the same text again, newer", {4, 6, 14}, 0, {14, 6}},
      {"the same text again, older", {14, 6, 4}, 0, {14, 6}},
      {"past the item limit", {-9, -7, 5, 9}, 4, {9, 5}},
  };
  auto number = [](int t) { return archive::FromUtf8(std::to_string(500 + (t % 10 + 10) % 10)); };
  auto text = [&](int t) { return u"imported záznam " + number(t); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    limits_ = archive::Limits{c.maxItems, 0, 0};
    ASSERT_NE(Open(), archive::OpenResult::State::FAILED);
    AddText(u"own záznam first");
    AddText(u"own záznam second");
    ASSERT_TRUE(archive_->Flush());
    const int64_t newest = now_;
    std::string lines;
    for (int t : c.file) {
      Item item;
      item.text = text(t);
      item.copiedMs = newest + t * 1000;
      item.program = "import.exe";
      lines += archive::ItemToJsonLine(item) + "\n";
    }
    std::istringstream in(lines);
    const archive::ImportResult result = archive_->Import(in);
    ASSERT_TRUE(result.ok) << result.message;

    std::vector<std::u16string> expected;
    std::vector<int64_t> times;
    for (int t : c.found) expected.push_back(text(t)), times.push_back(newest + t * 1000);
    std::vector<std::u16string> imported;
    std::vector<int64_t> importedTimes;
    for (const Item& item : archive_->Search(u"IMPORTED", 100))
      imported.push_back(item.text), importedTimes.push_back(item.copiedMs);
    EXPECT_EQ(imported, expected);
    EXPECT_EQ(importedTimes, times);
    for (int t : c.file) {
      const std::size_t kept = std::count(expected.begin(), expected.end(), text(t));
      EXPECT_EQ(archive_->Search(number(t)).size(), kept) << t;
    }
    EXPECT_EQ(archive_->Search(u"záznam", 100).size(), expected.size() + 2);
    archive_->Delete(IdOf(expected.back()));
    AddText(u"own záznam after");
    ASSERT_TRUE(archive_->Flush());
    EXPECT_EQ(archive_->Search(u"IMPORTED", 100).size(), expected.size() - 1);
    EXPECT_EQ(archive_->Search(u"after").size(), 1u);
    EXPECT_EQ(archive_->IntegrityCheck(), "ok");
  }
}

TEST_F(ArchiveTest, AMalformedLineImportsNothingAndSaysItsNumber) {
  ASSERT_EQ(Open(), archive::OpenResult::State::CREATED);
  AddText(u"already here");
  ASSERT_TRUE(archive_->Flush());
  std::istringstream in(
      "{\"text\":\"first\",\"time\":\"2027-01-03T18:13:20.000Z\",\"program\":\"a.exe\",\"pinned\":false}\r\n"
      "\n"
      "{\"text\":\"second\",\"time\":\"2027-01-03T18:13:21.000Z\"}\n"
      "{\"text\":\"third\",\"time\":\"2027-01-03T18:13:22.000Z\",}\n"
      "{\"text\":\"fourth\",\"time\":\"2027-01-03T18:13:23.000Z\"}\n");
  const archive::ImportResult result = archive_->Import(in);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.badLine, 4);
  EXPECT_EQ(result.added, 0);
  EXPECT_EQ(result.message.rfind("line 4: ", 0), 0u) << result.message;
  EXPECT_EQ(Listed(), std::vector<std::u16string>{u"already here"});
  EXPECT_EQ(archive_->Count(), 1);
  // The archive goes on as before.
  AddText(u"after the import");
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"after the import", u"already here"}));
}

// A long file is read a batch of lines at a time beside the writing: a
// malformed line several batches in still imports nothing, and one at the
// very end too.
TEST_F(ArchiveTest, AMalformedLineFarIntoALongFileImportsNothing) {
  ASSERT_EQ(Open(), archive::OpenResult::State::CREATED);
  AddText(u"already here");
  ASSERT_TRUE(archive_->Flush());
  for (const int bad : {1777, 3000}) {
    SCOPED_TRACE(bad);
    std::string lines;
    for (int n = 1; n <= 3000; ++n) {
      if (n == bad) {
        lines += "{\"text\":\"broken\",\"time\":\"yesterday\"}\n";
        continue;
      }
      Item item;
      item.text = u"line number " + archive::FromUtf8(std::to_string(n));
      item.copiedMs = now_ + n;
      lines += archive::ItemToJsonLine(item) + "\n";
    }
    std::istringstream in(lines);
    const archive::ImportResult result = archive_->Import(in);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.badLine, bad);
    EXPECT_EQ(result.message.rfind("line " + std::to_string(bad) + ": ", 0), 0u) << result.message;
    EXPECT_EQ(archive_->Count(), 1);
    EXPECT_TRUE(archive_->Search(u"number").empty());
    EXPECT_EQ(archive_->IntegrityCheck(), "ok");
  }
  AddText(u"after the imports");
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"after the imports", u"already here"}));
}

}  // namespace
}  // namespace archivetest
