// Finding items again: every word of the query anywhere in the text, in any
// order, ignoring case in every script as Windows folds it, newest first;
// file lists on their paths; short words by the paged scan; the index's
// terms, each text's trigrams once.
#include <map>
#include <set>

#include "tests/host/archive_fixture.h"

namespace archivetest {
namespace {

using archive::ItemKind;

class ArchiveSearchTest : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    ASSERT_EQ(Open(), archive::OpenResult::State::CREATED);
    // Oldest first: the list shows them the other way round.
    for (const char16_t* t : {
             u"SELECT name FROM users WHERE id = 42",
             u"Σωκράτης ΦΙΛΟΣΟΦΟΣ της Αθήνας",
             u"Привет, МИР! Съешь же ещё этих булок",
             u"Crème BRÛLÉE à la française, naïve façade",
             u"東京都渋谷区の天気は晴れです",
             u"meeting notes: Budget review on Monday",
             u"ΟΔΥΣΣΕΥΣ και Πηνελόπη",
             u"emoji 😀 party 🎉 time",
             u"ǅemal ǈubljana İstanbul",
             u"straße STRASSE",
         })
      AddText(t);
    now_ += 1000;
    archive_->Add(ItemKind::FILES, archive::JoinPaths({u"C:\\Отчёты\\Квартал.xlsx", u"C:\\tmp\\notes.txt"}),
                  "explorer.exe");
    ASSERT_TRUE(archive_->Flush());
  }

  // The first word of each match, newest first.
  std::vector<std::u16string> Heads(std::u16string_view query) {
    std::vector<std::u16string> heads;
    for (const archive::Item& item : archive_->Search(query)) heads.push_back(item.text.substr(0, item.text.find(u' ')));
    return heads;
  }
};

TEST_F(ArchiveSearchTest, EveryWordInAnyOrderIgnoringCaseInEveryScript) {
  struct Case {
    const char16_t* query;
    std::vector<std::u16string> heads;
  } cases[] = {
      {u"select", {u"SELECT"}},
      {u"users select", {u"SELECT"}},
      {u"ERE ELE", {u"SELECT"}},                       // parts of words
      {u"  where\t  42 ", {u"SELECT"}},                // white space around and between
      {u"сократ", {}},                                 // Cyrillic letters are not Greek ones
      {u"σωκράτης", {u"Σωκράτης"}},                    // Greek lower to upper
      {u"φιλόσοφος", {}},                              // an accent is part of the letter
      {u"φιλοσοφοσ αθήνας", {u"Σωκράτης"}},            // σ and Σ fold together; ς keeps its form
      {u"οδυσσευσ", {u"ΟΔΥΣΣΕΥΣ"}},
      {u"οδυσσευς", {}},                               // Windows gives final sigma no capital
      {u"мир привет", {u"Привет,"}},                   // Cyrillic, words swapped
      {u"ЕЩЁ БУЛОК", {u"Привет,"}},
      {u"еще", {}},                                    // ё is not е
      {u"brûlée CRÈME", {u"Crème"}},                   // Latin with diacritics
      {u"brulee", {}},                                 // … and the marks count
      {u"NAÏVE FAÇADE", {u"Crème"}},
      {u"渋谷区", {u"東京都渋谷区の天気は晴れです"}},  // CJK: no case, no spaces
      {u"天気 東京", {u"東京都渋谷区の天気は晴れです"}},
      {u"😀 party", {u"emoji"}},                       // a character outside the BMP
      {u"ǅEMAL", {u"ǅemal"}},                          // a title-case digraph has no other case
      {u"ǆemal", {}},
      {u"istanbul", {}},                               // İ is no I
      {u"straße", {u"straße"}},                        // ß keeps its form
      {u"отчёты квартал", {u"C:\\Отчёты\\Квартал.xlsx\nC:\\tmp\\notes.txt"}},  // a file list's paths
      {u"notes", {u"C:\\Отчёты\\Квартал.xlsx\nC:\\tmp\\notes.txt", u"meeting"}},
      {u"nothing-like-this", {}},
      {u"select nothing-like-this", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(archive::ToUtf8(c.query));
    EXPECT_EQ(Heads(c.query), c.heads);
  }
}

TEST_F(ArchiveSearchTest, ShortWordsAreFoundByTheScanAndWithLongOnes) {
  struct Case {
    const char16_t* query;
    std::vector<std::u16string> heads;
  } cases[] = {
      {u"σ", {u"ΟΔΥΣΣΕΥΣ", u"Σωκράτης"}},
      {u"ЖЕ", {u"Привет,"}},
      {u"晴", {u"東京都渋谷区の天気は晴れです"}},
      {u"😀", {u"emoji"}},
      {u"à", {u"Crème"}},
      {u"42 id", {u"SELECT"}},
      {u"on mo", {u"meeting"}},
      {u"on monday", {u"meeting"}},  // one short and one long word: the index, then the check
      {u"zz", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(archive::ToUtf8(c.query));
    EXPECT_EQ(Heads(c.query), c.heads);
  }
}

TEST_F(ArchiveSearchTest, TheScanStepsThroughTheItemsAndShowsWhatItFoundSoFar) {
  for (int i = 0; i < 100; ++i) AddText(u"filler " + archive::FromUtf8(std::to_string(i)) + (i % 10 == 0 ? u" qy" : u""));
  ASSERT_TRUE(archive_->Flush());
  archive::Archive::Scan scan = archive_->BeginScan(u"QY", 50);
  std::vector<archive::Item> found;
  std::vector<std::size_t> afterEachStep;
  while (scan.Step(found, 25)) afterEachStep.push_back(found.size());
  afterEachStep.push_back(found.size());
  // 111 items in steps of 25: five steps, the newest matches first.
  EXPECT_EQ(afterEachStep, (std::vector<std::size_t>{2, 5, 7, 10, 10}));
  ASSERT_EQ(found.size(), 10u);
  EXPECT_EQ(found.front().text, u"filler 90 qy");
  EXPECT_EQ(found.back().text, u"filler 0 qy");

  // It stops once it has its screen full.
  archive::Archive::Scan first = archive_->BeginScan(u"qy", 4);
  found.clear();
  while (first.Step(found, 1000)) {
  }
  EXPECT_EQ(found.size(), 4u);
  EXPECT_EQ(found.back().text, u"filler 60 qy");
}

TEST_F(ArchiveSearchTest, PagesGoOnWhereThePreviousEnded) {
  for (int i = 0; i < 30; ++i) AddText(u"paged item " + archive::FromUtf8(std::to_string(i)));
  ASSERT_TRUE(archive_->Flush());
  for (const char16_t* query : {u"paged", u"ed", u""}) {
    SCOPED_TRACE(archive::ToUtf8(query));
    std::vector<std::u16string> all;
    int64_t before = std::numeric_limits<int64_t>::max();
    for (;;) {
      const std::vector<archive::Item> page = archive_->Search(query, 7, before);
      if (page.empty()) break;
      for (const archive::Item& item : page) all.push_back(item.text);
      before = page.back().id;
    }
    const std::size_t expected = *query ? 30 : 41;
    ASSERT_EQ(all.size(), expected);
    EXPECT_EQ(all.front(), u"paged item 29");
  }
}

// The index holds each item under each trigram of its folded text, once
// however often it repeats there: the number of items per term, read from the
// index itself (fts5vocab), is what the texts give; texts whose trigrams
// repeat are found by them, and a deleted one no longer counts.
TEST_F(ArchiveSearchTest, TheIndexHoldsEachTrigramOfAnItemOnce) {
  const std::vector<std::u16string> repeating = {u"ababababab abab", u"xyzxyzxyz xyz", u"жжжжжж ЖЖЖ", u"😀😀😀😀 🎉🎉🎉"};
  for (const std::u16string& t : repeating) AddText(t);
  ASSERT_TRUE(archive_->Flush());
  EXPECT_EQ(archive_->Search(u"BABA").size(), 1u);
  EXPECT_EQ(archive_->Search(u"zxyz").size(), 1u);
  EXPECT_EQ(archive_->Search(u"ЖЖЖЖЖЖ").size(), 1u);
  EXPECT_EQ(archive_->Search(u"😀😀😀").size(), 1u);
  archive_->Delete(IdOf(u"xyzxyzxyz xyz"));
  ASSERT_TRUE(archive_->Flush());

  // What the texts give: the items holding each trigram (characters, a
  // surrogate pair being one).
  std::map<std::string, int> expected;
  for (const archive::Item& item : archive_->Search(u"", 1000)) {
    const std::u16string folded = archive::FoldForSearch(item.text);
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < folded.size(); ++i)
      if (!(folded[i] >= 0xDC00 && folded[i] <= 0xDFFF && i > 0 && folded[i - 1] >= 0xD800 && folded[i - 1] <= 0xDBFF))
        starts.push_back(i);
    starts.push_back(folded.size());
    std::set<std::string> terms;
    for (std::size_t k = 0; k + 3 < starts.size(); ++k)
      terms.insert(archive::ToUtf8(folded.substr(starts[k], starts[k + 3] - starts[k])));
    for (const std::string& term : terms) ++expected[term];
  }
  archive_.reset();

  std::string key, error;
  ASSERT_TRUE(sealer_.Unseal(ReadBytes(std::filesystem::u8path(path_).replace_extension(".key")), key));
  archive::Connection c;
  ASSERT_TRUE(archive::OpenConnection(path_, key, archive::Role::WRITER, c, error)) << error;
  ASSERT_TRUE(archive::Execute(c.get(), "CREATE VIRTUAL TABLE temp.terms USING fts5vocab(main, search, 'row')", error))
      << error;
  std::map<std::string, int> indexed;
  archive::Statement s = archive::Prepare(c.get(), "SELECT term, doc FROM temp.terms", error);
  ASSERT_TRUE(s) << error;
  archive::Use u(s);
  while (u.Step() == SQLITE_ROW) indexed[std::string(u.Bytes(0))] = static_cast<int>(u.Int(1));
  EXPECT_EQ(indexed.size(), expected.size());
  EXPECT_EQ(indexed, expected);
  EXPECT_EQ(indexed.at(archive::ToUtf8(u"ABA")), 1);
  EXPECT_EQ(indexed.count(archive::ToUtf8(u"XYZ")), 0u);
}

}  // namespace
}  // namespace archivetest
