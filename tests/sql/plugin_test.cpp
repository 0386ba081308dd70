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

TEST(SqlPluginEntry, EveryFailedAllocationGivesNullAndLeaksNothing) {
  FaultOff off;
  // Count the allocations of one call by failing ever later ones until a
  // call gets through; each failing call must end cleanly with null (the
  // leak checker of the sanitized build sees anything left behind).
  int failures = 0;
  for (int n = 0;; ++n) {
    ASSERT_LT(n, 100000) << "the call never got through";
    rstring_fail_allocation_after(n);
    char* out = ProcessBuffer(STATEMENT);
    rstring_fail_allocation_after(-1);
    if (out) {
      SqlFormatter formatter;
      EXPECT_STREQ(out, formatter.format(STATEMENT).c_str());
      FreeBuffer(out);
      break;
    }
    ++failures;
  }
  // The keyword set's storage, the output, the word and the comment each
  // take one at least.
  EXPECT_GT(failures, 3);
}

}  // namespace
