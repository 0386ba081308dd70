// The shipped CorvellaSqlPlugin.dll as a host sees it: loaded by name, its
// three entry points looked up by their undecorated names.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include "plugins/contract/plugin_contract.h"

namespace {

// FARPROC is a generic function pointer; going through void(*)() keeps the
// compiler from warning about the cast to the real signature.
template <typename Fn>
Fn Lookup(HMODULE dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

class SqlPluginDll : public testing::Test {
 protected:
  void SetUp() override {
    dll = LoadLibraryA("CorvellaSqlPlugin.dll");
    ASSERT_NE(dll, nullptr) << "LoadLibraryA failed: " << GetLastError();
    getTitle = Lookup<GetTitleFn>(dll, "GetTitle");
    processBuffer = Lookup<ProcessBufferFn>(dll, "ProcessBuffer");
    freeBuffer = Lookup<FreeBufferFn>(dll, "FreeBuffer");
    ASSERT_NE(getTitle, nullptr);
    ASSERT_NE(processBuffer, nullptr);
    ASSERT_NE(freeBuffer, nullptr);
  }
  void TearDown() override {
    if (dll) FreeLibrary(dll);
  }

  HMODULE dll = nullptr;
  GetTitleFn getTitle = nullptr;
  ProcessBufferFn processBuffer = nullptr;
  FreeBufferFn freeBuffer = nullptr;
};

TEST_F(SqlPluginDll, TitleIsOnePointerWithTheFixedBeginning) {
  const char* title = getTitle();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(getTitle(), title);
  EXPECT_EQ(std::strncmp(title, "Oracle SQL Formater plugin for Corvella ", 40), 0) << title;
}

TEST_F(SqlPluginDll, EmptyTextGivesOneLineFeed) {
  char* out = processBuffer("");
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out, "\n");
  freeBuffer(out);
  freeBuffer(nullptr);
}

TEST_F(SqlPluginDll, FormatsAsTheNativeGolden) {
  // The same case as the native golden "SubqueryIndented".
  const char* in = "SELECT * FROM emp e WHERE e.deptno IN (SELECT deptno FROM dept WHERE loc = 'X') AND e.sal > 100;";
  const char* expected =
      "select *\nfrom emp e\nwhere e.deptno in (\n  select deptno\n  from dept\n  where loc = 'X'\n)\n"
      "and e.sal > 100;\n";
  char* first = processBuffer(in);
  char* second = processBuffer(in);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, expected);
  freeBuffer(first);
  EXPECT_STREQ(second, expected);
  freeBuffer(second);
}

TEST_F(SqlPluginDll, InputIsLeftAsItWas) {
  char in[] = "SELECT A FROM B";
  char* out = processBuffer(in);
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(in, "SELECT A FROM B");
  EXPECT_STREQ(out, "select A\nfrom B\n");
  freeBuffer(out);
}

}  // namespace
