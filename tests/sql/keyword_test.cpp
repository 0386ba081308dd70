// The keyword table's shape and the keyword set's case-insensitive order.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "plugins/sql/keyword_set.h"
#include "plugins/sql/keyword_table.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

TEST(SqlKeywordTable, ShapeOfEveryEntry) {
  std::set<std::string> seen;
  for (int i = 0; i < SQL_KEYWORD_COUNT; ++i) {
    SCOPED_TRACE(testing::Message() << i << ": " << SqlKeywordTable[i]);
    std::string k = SqlKeywordTable[i];
    EXPECT_GE(k.size(), 2u);
    EXPECT_LE(k.size(), 25u);
    for (char c : k) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$') << c;
    EXPECT_TRUE(seen.insert(Lower(k)).second) << "duplicate";
  }
  EXPECT_EQ(seen.size(), 505u);
  EXPECT_EQ(sizeof SqlKeywordTable / sizeof SqlKeywordTable[0], 505u);
}

TEST(SqlKeywordTable, RunsInTheirOrder) {
  // The table keeps its given order, several alphabetical runs one after
  // another; entries at fixed places across all of them pin it.
  struct Landmark {
    int index;
    const char* word;
  };
  const Landmark marks[] = {
      {0, "access"},           {18, "clob"}, {56, "events"},    {93, "inner"}, {132, "noorder"}, {170, "range"},
      {246, "work"},           {249, "as"},  {285, "datafile"}, {321, "go"},   {358, "maxsize"}, {394, "package"},
      {430, "scan_instances"}, {469, "tx"},  {504, "without"},
  };
  for (const Landmark& m : marks) {
    SCOPED_TRACE(m.word);
    EXPECT_STREQ(SqlKeywordTable[m.index], m.word);
  }
}

TEST(KeywordSet, HoldsTheWholeTable) {
  KeywordSet set;
  EXPECT_EQ(set.size(), 505u);
  for (int i = 0; i < SQL_KEYWORD_COUNT; ++i)
    EXPECT_TRUE(set.contains(rstring(SqlKeywordTable[i]))) << SqlKeywordTable[i];
}

// Each keyword's block is held by its element and by the set's one storage
// of all keyword blocks, nothing else.
TEST(KeywordSet, ElementsShareTheirBlocksOnlyWithTheSetsStorage) {
  KeywordSet set;
  for (const rstring& e : set) EXPECT_EQ(e.references(), 2) << e.c_str();
}

TEST(KeywordSet, ContainsIgnoresAsciiCaseOnly) {
  struct Case {
    const char* word;
    bool contained;
  };
  const Case cases[] = {
      {"select", true},
      {"SELECT", true},
      {"Select", true},
      {"sElEcT", true},
      {"selects", false},
      {"selec", false},
      {"", false},
      {"s", false},
      {"sys_op_ntcimg$", true},
      {"SYS_OP_ENFORCE_NOT_NULL$", true},
      {"sys_op_ntcimg", false},
      {"varchar2", true},
      {"NVARCHAR2", true},
      {"Sb4", true},
      {"UB2", true},
      {"ub3", false},
      {"close_cached_open_cursors", true},
      {"close_cached_open_cursorsx", false},
      {"withoutwithoutwithoutwithoutwithoutwithout", false},
      // 0xC9 is the upper-case e-acute of code page 1252; only ASCII folds.
      {"s\xc9lect", false},
      {"select\xe9", false},
      {"\xe9", false},
  };
  KeywordSet set;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(set.contains(rstring(c.word)), c.contained);
    EXPECT_EQ(set.find(rstring(c.word)) != set.end(), c.contained);
  }
}

// A fresh set answers from the table; once its tree is built (by a find, an
// iteration, or an insert that adds nothing) it answers from the tree. Both
// must agree with the table on every word.
class KeywordSetAnswers : public testing::TestWithParam<int> {
 protected:
  void Prepare(KeywordSet& set) {
    switch (GetParam()) {
      case 1:
        set.find(rstring("select"));
        break;
      case 2:
        set.insert(rstring("SELECT"));
        break;
      default:
        break;
    }
  }
};

TEST_P(KeywordSetAnswers, AgreeWithALinearScanOnNearMisses) {
  // Keywords in random case and with one byte changed, added or dropped,
  // high bytes included: the fast path must never differ from the table.
  std::set<std::string> table;
  for (int i = 0; i < SQL_KEYWORD_COUNT; ++i) table.insert(SqlKeywordTable[i]);
  KeywordSet set;
  Prepare(set);
  EXPECT_EQ(set.size(), 505u);
  std::mt19937 rng(20240611);
  for (int round = 0; round < 20000; ++round) {
    std::string w = SqlKeywordTable[rng() % SQL_KEYWORD_COUNT];
    for (char& c : w)
      if (rng() % 2) c = char(std::toupper(static_cast<unsigned char>(c)));
    switch (rng() % 4) {
      case 0:
        w[rng() % w.size()] = char(1 + rng() % 255);
        break;
      case 1:
        w.insert(w.begin() + long(rng() % (w.size() + 1)), char(1 + rng() % 255));
        break;
      case 2:
        w.erase(w.begin() + long(rng() % w.size()));
        break;
      default:
        break;
    }
    SCOPED_TRACE(w);
    const bool expected = table.count(Lower(w)) != 0;
    ASSERT_EQ(set.contains(rstring(w.c_str())), expected);
    ASSERT_EQ(set.contains(w.data(), int(w.size())), expected);
  }
  // The words themselves, and a NUL that ends the word as the order reads it.
  for (int i = 0; i < SQL_KEYWORD_COUNT; ++i) {
    SCOPED_TRACE(SqlKeywordTable[i]);
    std::string w = SqlKeywordTable[i];
    ASSERT_TRUE(set.contains(w.data(), int(w.size())));
    w += std::string("\0x", 2);
    ASSERT_TRUE(set.contains(w.data(), int(w.size())));
    ASSERT_TRUE(set.contains(rstring(w.data(), w.data() + w.size())));
  }
}

const char* const ANSWER_SOURCES[] = {"FromTheTable", "AfterAFind", "AfterAnInsertOfNothingNew"};

INSTANTIATE_TEST_SUITE_P(TableOrTree, KeywordSetAnswers, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& i) { return std::string(ANSWER_SOURCES[i.param]); });

// The first iteration of a const set builds its tree; threads that start it
// at the same time all see the whole tree, built once.
TEST(KeywordSet, FirstUseFromSeveralThreadsBuildsOneTree) {
  const KeywordSet set;
  std::vector<std::size_t> counted(8, 0);
  std::vector<const rstring*> firsts(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < counted.size(); ++t)
    threads.emplace_back([&, t] {
      firsts[t] = &*set.begin();
      for (const rstring& e : set) {
        (void)e;
        ++counted[t];
      }
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < counted.size(); ++t) {
    EXPECT_EQ(counted[t], 505u);
    EXPECT_EQ(firsts[t], firsts[0]);
  }
  for (const rstring& e : set) EXPECT_EQ(e.references(), 2) << e.c_str();
}

TEST(KeywordLess, OrdersByFoldedUnsignedBytesThenLength) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"abc", "abd", true},
      {"abd", "abc", false},
      {"ABC", "abd", true},
      {"abc", "ABD", true},
      {"ABD", "abc", false},
      {"abc", "ABC", false},
      {"ABC", "abc", false},
      {"ab", "abc", true},
      {"abc", "ab", false},
      {"", "a", true},
      {"", "", false},
      // '_' (0x5F) lies between the upper- and lower-case letters: folded,
      // "a_" sorts before "ab" whatever the case of the 'b'.
      {"a_", "AB", true},
      {"AB", "a_", false},
      // Bytes above 127 are compared unsigned and never folded.
      {"a\x7f", "a\x80", true},
      {"a\xff", "a\x80", false},
      {"az", "a\xe9", true},
      {"\xc9", "\xe9", true},
      {"\xe9", "\xc9", false},
  };
  KeywordLess less;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.a << "\" < \"" << c.b << '"');
    EXPECT_EQ(less(rstring(c.a), rstring(c.b)), c.less);
  }
}

TEST(KeywordSet, InsertingACaseVariantKeepsTheElement) {
  KeywordSet set;
  std::size_t before = set.size();
  auto r = set.insert(rstring("FROM"));
  EXPECT_FALSE(r.second);
  EXPECT_STREQ(r.first->c_str(), "from");
  EXPECT_EQ(set.size(), before);

  auto added = set.insert(rstring("Corvella\xe9"));
  EXPECT_TRUE(added.second);
  EXPECT_EQ(set.size(), before + 1);
  EXPECT_TRUE(set.contains(rstring("CORVELLA\xe9")));
  EXPECT_FALSE(set.contains(rstring("CORVELLA\xc9")));
  // Longer than any table entry: looked up the slow way, still found.
  set.insert(rstring("a_word_longer_than_any_of_the_table_entries"));
  EXPECT_TRUE(set.contains(rstring("A_WORD_LONGER_THAN_ANY_OF_THE_TABLE_ENTRIES")));
}

TEST(KeywordSet, CopiesAreIndependentSets) {
  KeywordSet original;
  KeywordSet copy(original);
  copy.insert(rstring("Corvella"));
  EXPECT_EQ(copy.size(), 506u);
  EXPECT_EQ(original.size(), 505u);
  EXPECT_TRUE(copy.contains(rstring("CORVELLA")));
  EXPECT_FALSE(original.contains(rstring("corvella")));
  EXPECT_TRUE(copy.contains(rstring("Select")));
  original = copy;
  EXPECT_TRUE(original.contains(rstring("corvella")));
  EXPECT_EQ(original.size(), 506u);
}

TEST(KeywordSet, IteratesInKeywordOrder) {
  KeywordSet set;
  KeywordLess less;
  const rstring* prev = nullptr;
  for (const rstring& e : set) {
    if (prev) {
      EXPECT_TRUE(less(*prev, e)) << prev->c_str() << " / " << e.c_str();
    }
    prev = &e;
  }
}

}  // namespace
