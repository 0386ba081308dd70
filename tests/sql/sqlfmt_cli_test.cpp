// corvella-sqlfmt as a user runs it: files in order, standard input, CR LF
// output, and the failures that must not stop the other files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "plugins/sql/sql_formatter.h"

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SqlfmtCli : public testing::Test {
 protected:
  std::string dir = testing::TempDir();

  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = dir + "sqlfmt_" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Runs the tool with `args` (already quoted), standard input from `in`.
  Outcome Tool(const std::string& args, const std::string& in = "") {
    std::string input = File("stdin", in);
    std::string out = dir + "sqlfmt_out";
    std::string err = dir + "sqlfmt_err";
    std::string cmd =
        std::string("'") + CORVELLA_SQLFMT + "' " + args + " <'" + input + "' >'" + out + "' 2>'" + err + "'";
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  }

  std::string Formatted(const std::string& text) {
    rstring r = formatter.format(text.data(), text.size());
    return std::string(r.c_str(), std::size_t(r.length()));
  }

  SqlFormatter formatter;
};

const std::string FIRST = "SELECT a FROM t WHERE x = 1\r\n/\r\n";
const std::string SECOND = "update t set a = 'it''s' where b in (select c from d);";

TEST_F(SqlfmtCli, FormatsEveryFileInOrder) {
  Outcome r = Tool("'" + File("a.sql", FIRST) + "' '" + File("b.sql", SECOND) + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Formatted(FIRST) + Formatted(SECOND));
  EXPECT_EQ(r.err, "");
}

TEST_F(SqlfmtCli, UnreadableFileIsReportedAndTheOthersStillFormatted) {
  std::string missing = dir + "sqlfmt_no_such_file.sql";
  Outcome r = Tool("'" + File("a.sql", FIRST) + "' '" + missing + "' '" + dir + "' '" + File("b.sql", SECOND) + "'");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, Formatted(FIRST) + Formatted(SECOND));
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("corvella-sqlfmt: "), std::string::npos) << r.err;
}

TEST_F(SqlfmtCli, ReadsStandardInput) {
  for (const char* args : {"", "-"}) {
    SCOPED_TRACE(args);
    Outcome r = Tool(args, SECOND);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Formatted(SECOND));
  }
}

TEST_F(SqlfmtCli, BytesPassThroughAsTheyAre) {
  // NUL, CR LF inside a literal, a byte above 127 and a ^Z.
  const std::string bytes("select '\r\nx\x1a' from t\0 \xe9t\xe9", 25);
  Outcome r = Tool("'" + File("bin.sql", bytes) + "'");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Formatted(bytes));
}

TEST_F(SqlfmtCli, CrLfEndsEveryLineOnce) {
  Outcome lf = Tool("", SECOND + "\n-- note\nselect 'a\r\nb' from dual;");
  Outcome crlf = Tool("--crlf", SECOND + "\n-- note\nselect 'a\r\nb' from dual;");
  EXPECT_EQ(crlf.status, 0) << crlf.err;
  std::string expected;
  for (std::size_t i = 0; i < lf.out.size(); ++i) {
    if (lf.out[i] == '\n' && (i == 0 || lf.out[i - 1] != '\r')) expected += '\r';
    expected += lf.out[i];
  }
  EXPECT_EQ(crlf.out, expected);
  EXPECT_NE(crlf.out.find("'a\r\nb'"), std::string::npos);
}

TEST_F(SqlfmtCli, HelpVersionAndWrongOptions) {
  Outcome help = Tool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: corvella-sqlfmt"), std::string::npos) << help.out;
  Outcome version = Tool("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("corvella-sqlfmt ", 0), 0u) << version.out;
  Outcome wrong = Tool("--tabs");
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.out, "");
  EXPECT_NE(wrong.err.find("--tabs"), std::string::npos) << wrong.err;
}

}  // namespace
