// ProcessBuffer in-process: the result block, and the heap running dry at
// every allocation of a call, which must give null and leave nothing behind.
#define CORVELLA_BUILDING_PLUGIN
#include "plugins/contract/plugin_contract.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/sql/rstring_testing.h"
#include "plugins/sql/sql_formatter.h"

namespace {

const char STATEMENT[] =
    "SELECT e.ename, d.dname FROM emp e, dept d WHERE e.deptno = d.deptno AND e.sal > "
    "(SELECT AVG(sal) FROM emp) -- above average\nORDER BY 1;\n/\n";

struct FaultOff {
  ~FaultOff() { rstring_fail_allocation_after(-1); }
};

TEST(SqlPluginEntry, TitleIsStaticAndBeginsWithItsName) {
  const char* title = GetTitle();
  EXPECT_EQ(GetTitle(), title);
  EXPECT_EQ(std::strncmp(title, "Oracle SQL Formater plugin for Corvella ", 40), 0) << title;
}

TEST(SqlPluginEntry, ResultIsTheFormattersTextInAFreshBlock) {
  SqlFormatter formatter;
  rstring expected = formatter.format(STATEMENT);
  char* a = ProcessBuffer(STATEMENT);
  char* b = ProcessBuffer(STATEMENT);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_STREQ(a, expected.c_str());
  FreeBuffer(a);
  EXPECT_STREQ(b, expected.c_str());
  FreeBuffer(b);
  FreeBuffer(nullptr);

  char* empty = ProcessBuffer("");
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "\n");
  FreeBuffer(empty);
}

// Subqueries nested deep enough that the indented text outgrows the room the
// pass reserves for it at the start.
std::string DeeplyNested() {
  std::string s;
  for (int i = 0; i < 30; ++i) s += "select a from t where b in (";
  s += "select 1 from dual";
  s += std::string(30, ')');
  return s + ";\n";
}

TEST(SqlPluginEntry, EveryFailedAllocationGivesNullAndLeaksNothing) {
  FaultOff off;
  // The output's block and the room reserved in it take one allocation
  // each; a text that outgrows that room takes another.
  struct Case {
    std::string text;
    bool outgrowsItsRoom;
  };
  const Case cases[] = {{STATEMENT, false}, {DeeplyNested(), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SqlFormatter formatter;
    const rstring expected = formatter.format(c.text.c_str());
    const int room = int(c.text.size() + c.text.size() / 8 + 64);
    ASSERT_EQ(expected.length() > room, c.outgrowsItsRoom) << expected.length() << " of " << room;
    // Count the allocations of one call by failing ever later ones until a
    // call gets through; each failing call must end cleanly with null (the
    // leak checker of the sanitized build sees anything left behind).
    int failures = 0;
    for (int n = 0;; ++n) {
      ASSERT_LT(n, 100000) << "the call never got through";
      rstring_fail_allocation_after(n);
      char* out = ProcessBuffer(c.text.c_str());
      rstring_fail_allocation_after(-1);
      if (out) {
        EXPECT_STREQ(out, expected.c_str());
        FreeBuffer(out);
        break;
      }
      ++failures;
    }
    EXPECT_GE(failures, c.outgrowsItsRoom ? 3 : 2);
  }
}

}  // namespace
