// The history window's list against a real archive: which rows a query
// shows and how short queries are scanned, the numbers and the digits that
// choose rows, paging as the selection moves, and delete and pin.
#include "host/history_list_model.h"

#include <set>

#include "tests/host/archive_fixture.h"

namespace {

using archivetest::ArchiveTest;
using host::HistoryListModel;

class HistoryList : public ArchiveTest {
 protected:
  void SetUp() override {
    ArchiveTest::SetUp();
    Open();
  }
  // The rows' texts once the query is answered whole (a scan run out).
  static std::vector<std::u16string> Texts(const HistoryListModel& model) {
    std::vector<std::u16string> texts;
    for (const auto& row : model.rows()) texts.push_back(row.text);
    return texts;
  }
  static void Finish(HistoryListModel& model) {
    while (model.Continue(7)) {
    }
  }
  void Fill(const std::vector<std::u16string>& texts) {
    for (const auto& text : texts) AddText(text);
    ASSERT_TRUE(archive_->Flush());
  }
};

TEST_F(HistoryList, EachQueryShowsItsMatchesNewestFirst) {
  Fill({u"SELECT id FROM orders", u"\u03a8\u03ac\u03c1\u03b9 \u03c3\u03c4\u03b7 \u03c3\u03c7\u03ac\u03c1\u03b1",
        u"\u041c\u043e\u0441\u043a\u0432\u0430 ORDERS select", u"na\u00efve caf\u00e9", u"qz rare pair",
        u"\u65e5\u672c\u8a9e\u306e\u6587"});
  const struct {
    const char16_t* query;
    bool scans;
    std::vector<std::u16string> rows;
  } cases[] = {
      {u"", false,
       {u"\u65e5\u672c\u8a9e\u306e\u6587", u"qz rare pair", u"na\u00efve caf\u00e9",
        u"\u041c\u043e\u0441\u043a\u0432\u0430 ORDERS select", u"\u03a8\u03ac\u03c1\u03b9 \u03c3\u03c4\u03b7 \u03c3\u03c7\u03ac\u03c1\u03b1",
        u"SELECT id FROM orders"}},
      {u"orders select", false, {u"\u041c\u043e\u0441\u043a\u0432\u0430 ORDERS select", u"SELECT id FROM orders"}},
      {u"\u03a3\u03a7\u0386\u03a1\u0391", false, {u"\u03a8\u03ac\u03c1\u03b9 \u03c3\u03c4\u03b7 \u03c3\u03c7\u03ac\u03c1\u03b1"}},
      {u"\u043c\u043e\u0441\u043a", false, {u"\u041c\u043e\u0441\u043a\u0432\u0430 ORDERS select"}},
      {u"CAF\u00c9", false, {u"na\u00efve caf\u00e9"}},
      {u"cafe", false, {}},
      {u"QZ", true, {u"qz rare pair"}},
      {u"d o", true, {u"\u041c\u043e\u0441\u043a\u0432\u0430 ORDERS select", u"SELECT id FROM orders"}},
      {u"\u8a9e", true, {u"\u65e5\u672c\u8a9e\u306e\u6587"}},
      {u"zz", true, {}},
  };
  HistoryListModel model(*archive_);
  for (const auto& c : cases) {
    SCOPED_TRACE(archive::ToUtf8(c.query));
    model.SetQuery(c.query);
    EXPECT_EQ(model.scanning(), c.scans);
    Finish(model);
    EXPECT_FALSE(model.scanning());
    EXPECT_EQ(Texts(model), c.rows);
    EXPECT_EQ(model.selected(), c.rows.empty() ? HistoryListModel::NONE : 0u) << "the first match selected";
  }
}

TEST_F(HistoryList, AScanShowsTheNewestMatchesFoundSoFar) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 30; ++i) texts.push_back(i % 10 == 0 ? u"x" + std::u16string(1, u'a' + i / 10) : u"filler line " + archive::FromUtf8(std::to_string(i)));
  Fill(texts);
  HistoryListModel model(*archive_);
  model.SetQuery(u"x");
  EXPECT_TRUE(model.rows().empty());
  EXPECT_TRUE(model.Continue(10)) << "the ten newest read: xc";
  EXPECT_EQ(Texts(model), std::vector<std::u16string>({u"xc"}));
  EXPECT_EQ(model.selected(), 0u);
  Finish(model);
  EXPECT_EQ(Texts(model), std::vector<std::u16string>({u"xc", u"xb", u"xa"}));
}

// A query answered by the index and one scanned: each page follows the
// last, no row twice, newest first, until the matches run out.
TEST_F(HistoryList, MovingDownFetchesThePagesInOrder) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 130; ++i) texts.push_back(u"item number " + archive::FromUtf8(std::to_string(i)));
  Fill(texts);
  for (const char16_t* query : {u"", u"number", u"m"}) {
    SCOPED_TRACE(archive::ToUtf8(query));
    HistoryListModel model(*archive_);
    model.SetQuery(query);
    Finish(model);
    EXPECT_EQ(model.rows().size(), HistoryListModel::PAGE_ROWS);
    EXPECT_TRUE(model.more());
    for (int step = 0; step < 200; ++step) {
      model.Move(1);
      Finish(model);
    }
    ASSERT_EQ(model.rows().size(), texts.size());
    EXPECT_FALSE(model.more());
    EXPECT_EQ(model.selected(), texts.size() - 1);
    std::set<int64_t> ids;
    for (std::size_t i = 0; i < model.rows().size(); ++i) {
      ids.insert(model.rows()[i].id);
      if (i > 0) {
        EXPECT_LT(model.rows()[i].id, model.rows()[i - 1].id);
      }
    }
    EXPECT_EQ(ids.size(), texts.size());
    model.Move(-1000);
    EXPECT_EQ(model.selected(), 0u);
    model.Move(HistoryListModel::PAGE_ROWS * 10);
    EXPECT_EQ(model.selected(), texts.size() - 1) << "held at the last row";
  }
}

TEST_F(HistoryList, TheFirstNineAreNumberedAndDigitsChooseThemAsTheRuleSays) {
  for (std::size_t row : {0, 4, 8}) {
    EXPECT_EQ(HistoryListModel::RowNumber(row), static_cast<int>(row) + 1);
  }
  for (std::size_t row : {9, 10, 49}) EXPECT_EQ(HistoryListModel::RowNumber(row), 0);
  Fill({u"one a", u"two a", u"three a", u"four"});
  HistoryListModel model(*archive_);
  const struct {
    const char16_t* query;
    int digit;
    bool alt;
    std::optional<std::size_t> row;
  } cases[] = {
      {u"", 1, false, 0},  {u"", 4, false, 3},   {u"", 5, false, std::nullopt}, {u"", 0, false, std::nullopt},
      {u"", 2, true, 1},   {u"a", 1, false, std::nullopt}, {u"a", 1, true, 0},  {u"a", 3, true, 2},
      {u"a", 4, true, std::nullopt}, {u"a", 10, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(archive::ToUtf8(c.query) + " " + std::to_string(c.digit) + (c.alt ? " with Alt" : ""));
    model.SetQuery(c.query);
    Finish(model);
    EXPECT_EQ(model.RowForDigit(c.digit, c.alt), c.row);
  }
}

TEST_F(HistoryList, DeleteRemovesTheItemAndKeepsTheSelectionInPlace) {
  Fill({u"oldest", u"middle", u"newest"});
  HistoryListModel model(*archive_);
  model.SetQuery(u"");
  model.Move(1);
  ASSERT_TRUE(model.DeleteSelected());
  EXPECT_EQ(Texts(model), std::vector<std::u16string>({u"newest", u"oldest"}));
  EXPECT_EQ(model.selected(), 1u);
  ASSERT_TRUE(model.DeleteSelected());
  EXPECT_EQ(model.selected(), 0u) << "the last row gone: the one above";
  EXPECT_EQ(Listed(), std::vector<std::u16string>({u"newest"}));
  ASSERT_TRUE(model.DeleteSelected());
  EXPECT_FALSE(model.DeleteSelected());
  EXPECT_EQ(model.selected(), HistoryListModel::NONE);
}

TEST_F(HistoryList, APinnedItemStandsFirstWhileTheBoxIsEmptyAndGoesBackUnpinned) {
  Fill({u"a1", u"a2", u"a3", u"a4"});
  HistoryListModel model(*archive_);
  model.SetQuery(u"");
  model.Move(2);  // a2
  ASSERT_TRUE(model.TogglePinSelected());
  EXPECT_EQ(Texts(model), std::vector<std::u16string>({u"a2", u"a4", u"a3", u"a1"}));
  EXPECT_EQ(model.selected(), 0u) << "the selection moves with it";
  EXPECT_TRUE(model.rows()[0].pinned);
  EXPECT_EQ(Listed(), Texts(model)) << "the archive lists it so too";
  model.Move(3);  // a1
  ASSERT_TRUE(model.TogglePinSelected());
  EXPECT_EQ(Texts(model), std::vector<std::u16string>({u"a2", u"a1", u"a4", u"a3"})) << "pinned, newest first";
  EXPECT_EQ(model.selected(), 1u);

  model.SetQuery(u"a");
  Finish(model);
  EXPECT_EQ(Texts(model), std::vector<std::u16string>({u"a4", u"a3", u"a2", u"a1"})) << "a search: newest first";
  model.Move(2);
  ASSERT_TRUE(model.TogglePinSelected());
  EXPECT_FALSE(model.rows()[2].pinned);
  EXPECT_EQ(model.selected(), 2u);

  model.SetQuery(u"");
  EXPECT_EQ(Texts(model), std::vector<std::u16string>({u"a1", u"a4", u"a3", u"a2"}));
  ASSERT_TRUE(model.TogglePinSelected());
  EXPECT_EQ(Texts(model), std::vector<std::u16string>({u"a4", u"a3", u"a2", u"a1"})) << "back in its place";
  EXPECT_EQ(model.selected(), 3u);
  EXPECT_EQ(Listed(), Texts(model));
}

}  // namespace
