// corvella-sqlfmt's command line read into its Options: every option in
// each of its spellings, each wrong one with its message, and the settings
// an input gets from the command line, a settings file and the defaults.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/sqlfmt/options.h"

namespace fs = std::filesystem;

namespace {

using Args = std::vector<std::string>;

// Every field of the options, one per line, so that a failure shows the
// field that differs.
std::string Show(const Options& o) {
  // The three tables are indexed by the numeric value of the enums, so their texts must stand in
  // the order of the enumerators. A new enumerator needs its text here too, or the lookup reads
  // past the end of the array.
  const char* requests[] = {"format", "help", "version", "print-config"};
  const char* modes[] = {"print", "in-place", "check", "diff"};
  const char* sources[] = {"nearest", "fixed", "none"};
  std::string s = std::string("request ") + requests[int(o.request)] + "\nmode " + modes[int(o.mode)] + "\njobs " +
                  std::to_string(o.jobs) + "\nsettings " + sources[int(o.source)] + " '" + o.configFile + "'\n";
  for (const auto& kv : o.overrides.values) s += "set " + kv.first + " = " + kv.second + "\n";
  // The quotes make an empty value or a name with blanks visible. An empty list of names shows as
  // a bare "names", which differs from the "names '-'" of an empty command line.
  s += "stdin-filepath '" + o.stdinPath + "'\nprint-config '" + o.printConfig + "'\nnames";
  for (const std::string& n : o.names) s += " '" + n + "'";
  return s + "\n";
}

// A case says only what its arguments change. Since the whole of Show() is compared, a field that
// an option touches without the case naming it fails as well.
struct OptionCase {
  Args args;
  // What differs from the options of an empty command line.
  std::function<void(Options&)> expect;
};

TEST(SqlfmtOptions, EveryOptionInEachSpelling) {
  const OptionCase cases[] = {
      {{}, [](Options&) {}},
      {{"a.sql", "db", "-"}, [](Options& o) { o.names = {"a.sql", "db", "-"}; }},
      {{"a.sql", "-i", "b.sql"},
       [](Options& o) {
         // An option between two names does not end the list: both names are kept, in their order.
         o.mode = Mode::InPlace;
         o.names = {"a.sql", "b.sql"};
       }},
      {{"--", "-i", "--diff", "--"}, [](Options& o) { o.names = {"-i", "--diff", "--"}; }},
      {{"-i"}, [](Options& o) { o.mode = Mode::InPlace; }},
      {{"--in-place"}, [](Options& o) { o.mode = Mode::InPlace; }},
      {{"--check"}, [](Options& o) { o.mode = Mode::Check; }},
      {{"--diff"}, [](Options& o) { o.mode = Mode::Diff; }},
      // --check with --diff, in either order: the diff.
      {{"--check", "--diff"}, [](Options& o) { o.mode = Mode::Diff; }},
      {{"--diff", "--check"}, [](Options& o) { o.mode = Mode::Diff; }},
      {{"-j", "4"}, [](Options& o) { o.jobs = 4; }},
      {{"-j4"}, [](Options& o) { o.jobs = 4; }},
      {{"--jobs", "1"}, [](Options& o) { o.jobs = 1; }},
      {{"--jobs=1024"}, [](Options& o) { o.jobs = 1024; }},
      {{"-j2", "-j", "3"}, [](Options& o) { o.jobs = 3; }},
      {{"--keyword-case", "upper"}, [](Options& o) { o.overrides.values["keyword-case"] = "upper"; }},
      {{"--keyword-case=PRESERVE"}, [](Options& o) { o.overrides.values["keyword-case"] = "PRESERVE"; }},
      {{"--identifier-case", "lower"}, [](Options& o) { o.overrides.values["identifier-case"] = "lower"; }},
      {{"--break-control-keywords"}, [](Options& o) { o.overrides.values["break-control-keywords"] = "true"; }},
      {{"--line-endings", "lf"}, [](Options& o) { o.overrides.values["line-endings"] = "lf"; }},
      {{"--line-endings=auto"}, [](Options& o) { o.overrides.values["line-endings"] = "auto"; }},
      {{"--crlf"}, [](Options& o) { o.overrides.values["line-endings"] = "crlf"; }},
      // The last word on a setting wins.
      {{"--crlf", "--line-endings", "lf"}, [](Options& o) { o.overrides.values["line-endings"] = "lf"; }},
      {{"--config", "my.cfg"},
       [](Options& o) {
         // --config fills two fields, the file's name and the source that makes the name count.
         o.source = SettingsFinder::Source::Fixed;
         o.configFile = "my.cfg";
       }},
      {{"--config=my.cfg"},
       [](Options& o) {
         o.source = SettingsFinder::Source::Fixed;
         o.configFile = "my.cfg";
       }},
      {{"--no-config"}, [](Options& o) { o.source = SettingsFinder::Source::None; }},
      {{"--config", "my.cfg", "--no-config"},
       [](Options& o) {
         // A later --no-config changes the source only. The name from --config stays in
         // configFile, so the expected options still hold it.
         o.source = SettingsFinder::Source::None;
         o.configFile = "my.cfg";
       }},
      {{"--stdin-filepath", "db/x.sql"}, [](Options& o) { o.stdinPath = "db/x.sql"; }},
      {{"--stdin-filepath=db/x.sql"}, [](Options& o) { o.stdinPath = "db/x.sql"; }},
      {{"--print-config", "db/x.sql"},
       [](Options& o) {
         // The path goes into printConfig and not into names, which keep the "-" they get when no
         // name is given.
         o.request = Request::PrintConfig;
         o.printConfig = "db/x.sql";
       }},
      {{"--print-config=db/x.sql"},
       [](Options& o) {
         o.request = Request::PrintConfig;
         o.printConfig = "db/x.sql";
       }},
      // --help and --version end the reading: nothing after them counts.
      {{"--help"},
       [](Options& o) {
         o.request = Request::Help;
         // The expected options start out with "-" as their only name. A reading cut short by
         // --help leaves the names empty, hence the clear().
         o.names.clear();
       }},
      {{"-h", "--bogus"},
       [](Options& o) {
         // Order decides here: -h comes first, so --bogus is never refused. The other way round,
         // "--bogus --help" is an error, as the next test shows.
         o.request = Request::Help;
         o.names.clear();
       }},
      {{"-i", "--version", "-j", "x"},
       [](Options& o) {
         o.request = Request::Version;
         // What stood before --version is kept, so the mode is still in-place. The "-j x" after it
         // is not read; otherwise it would be refused as no number of jobs.
         o.mode = Mode::InPlace;
         o.names.clear();
       }},
  };
  // With no name on the command line the reading puts in "-". It is the one value here that
  // differs from a fresh Options, so each case starts from it and those with names replace the
  // list.
  Options defaults;
  defaults.names = {"-"};
  for (const OptionCase& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    // A fresh object for each case, so that no mode or override of an earlier one carries over.
    Options parsed;
    std::string error;
    // A refusal ends the whole test, since there would be nothing sensible to compare. A mere
    // difference in the fields below lets the remaining cases run.
    ASSERT_TRUE(ParseOptions(c.args, &parsed, &error)) << error;
    Options expected = defaults;
    c.expect(expected);
    EXPECT_EQ(Show(parsed), Show(expected));
  }
}

// The cases fix the exact wording. A conflict names --in-place first in whichever order the two
// came, and "--check --diff -i" names --diff, the mode that held by then. A short option takes the
// rest of its argument as it stands, so "-j=4" complains about '=4'. "--jobs=" has a value, the
// empty one, and is refused as no number, whereas "--stdin-filepath=" counts as having none.
TEST(SqlfmtOptions, EachWrongOptionIsRefusedWithItsReason) {
  const struct {
    Args args;
    const char* error;
  } cases[] = {
      {{"--tabs"}, "unknown option '--tabs'"},
      {{"-x", "a.sql"}, "unknown option '-x'"},
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      // A switch takes no value.
      {{"--crlf=yes"}, "unknown option '--crlf=yes'"},
      {{"--in-place=1"}, "unknown option '--in-place=1'"},
      {{"-i=x"}, "unknown option '-i=x'"},
      {{"--help=all"}, "unknown option '--help=all'"},
      {{"--check", "-i"}, "--in-place and --check exclude each other"},
      {{"-i", "--check"}, "--in-place and --check exclude each other"},
      {{"--diff", "--in-place"}, "--in-place and --diff exclude each other"},
      {{"-i", "--diff"}, "--in-place and --diff exclude each other"},
      {{"--check", "--diff", "-i"}, "--in-place and --diff exclude each other"},
      {{"-j"}, "option '-j' needs a number"},
      {{"--jobs"}, "option '--jobs' needs a number"},
      {{"-j", "0"}, "'0' is no number of jobs (1 to 1024)"},
      {{"-j1025"}, "'1025' is no number of jobs (1 to 1024)"},
      {{"-j", "x"}, "'x' is no number of jobs (1 to 1024)"},
      {{"-j=4"}, "'=4' is no number of jobs (1 to 1024)"},
      {{"--jobs="}, "'' is no number of jobs (1 to 1024)"},
      {{"--jobs", "4x"}, "'4x' is no number of jobs (1 to 1024)"},
      {{"--keyword-case"}, "option '--keyword-case' needs lower, upper or preserve"},
      {{"--keyword-case", "title"}, "'title' for --keyword-case is none of lower, upper, preserve"},
      {{"--identifier-case"}, "option '--identifier-case' needs lower, upper or preserve"},
      {{"--identifier-case=camel"}, "'camel' for --identifier-case is none of lower, upper, preserve"},
      {{"--line-endings"}, "option '--line-endings' needs auto, lf or crlf"},
      {{"--line-endings", "cr"}, "'cr' for --line-endings is none of auto, lf, crlf"},
      {{"--config"}, "option '--config' needs a file"},
      {{"--stdin-filepath"}, "option '--stdin-filepath' needs a path"},
      {{"--stdin-filepath="}, "option '--stdin-filepath' needs a path"},
      {{"--print-config"}, "option '--print-config' needs a file"},
      {{"--print-config", ""}, "option '--print-config' needs a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Options parsed;
    std::string error;
    // Not an ASSERT, so one wrongly accepted command line does not hide the results of the cases
    // after it.
    EXPECT_FALSE(ParseOptions(c.args, &parsed, &error));
    EXPECT_EQ(error, c.error);
  }
}

// Gives each test its own folder with an empty db below it, made before the test and removed after
// it.
class SqlfmtSettingsPrecedence : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two runs of the suite at once (two checkouts on
    // one machine) out of each other's folders.
    dir = fs::absolute(fs::path(testing::TempDir()) /
                       ("sqlfmt_options_" + std::to_string(::getpid()) + "_" +
                        testing::UnitTest::GetInstance()->current_test_info()->name()))
              .lexically_normal();
    // Clears what a run that was broken off may have left under the same process id and test name;
    // a stale settings file would change the results.
    fs::remove_all(dir);
    fs::create_directories(dir / "db");
  }
  void TearDown() override {
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // fail a test that has passed.
    fs::remove_all(dir, ec);
  }

  // Replaces the file's former content. Binary mode keeps the line ends as given, and the
  // temporary stream is closed at the end of the statement, so the text is on file before anything
  // reads it. The folder must exist already.
  void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

  // Absolute and normalized, because its text becomes part of the expected origins and messages,
  // which are compared as strings.
  fs::path dir;
};

// The line of Settings::Describe() for one key, its runs of spaces made one:
// "key = value # origin".
std::string Described(const Settings& s, const std::string& key) {
  // The newline in front lets the first line be found like the others. Searching from a newline
  // also keeps a key from matching the tail of a longer one, as "case" would in "keyword-case".
  const std::string all = "\n" + s.Describe();
  std::size_t at = all.find("\n" + key + " = ");
  // The text is returned rather than reported, so that the caller's comparison fails and shows
  // which key was missing.
  if (at == std::string::npos) return "no line for " + key;
  std::string out;
  // A space is dropped when the last character kept is a space too, so "lower    # default"
  // becomes "lower # default". The line begins with the key, so out is no longer empty when back()
  // is first called.
  for (std::size_t k = at + 1; k < all.size() && all[k] != '\n'; ++k)
    if (all[k] != ' ' || out.back() != ' ') out += all[k];
  return out;
}

// Command line over settings file over defaults: the nearest file, the one
// --config names or none.
TEST_F(SqlfmtSettingsPrecedence, CommandLineOverSettingsFileOverDefaults) {
  // The origin ends in the number of the line that set the value: with an empty first line the
  // setting is from NEAREST:2. Values appear in their normal form, so yes, 1 and On all show as
  // true, and UPPER as upper.
  const struct {
    Args args;
    const char* nearest;  // db/.corvella-sqlfmt, or none
    const char* key;
    const char* expected;  // NEAREST and OTHER stand for the two files' paths
  } cases[] = {
      {{}, nullptr, "keyword-case", "keyword-case = lower # default"},
      {{}, nullptr, "line-endings", "line-endings = auto # default"},
      {{}, "keyword-case = upper\n", "keyword-case", "keyword-case = upper # NEAREST:1"},
      {{}, "keyword-case = upper\n", "identifier-case", "identifier-case = preserve # default"},
      {{"--keyword-case", "preserve"}, "keyword-case = upper\n", "keyword-case",
       "keyword-case = preserve # command line"},
      {{"--identifier-case=UPPER"}, nullptr, "identifier-case", "identifier-case = upper # command line"},
      {{"--crlf"}, "# ours\nline-endings = lf\n", "line-endings", "line-endings = crlf # command line"},
      {{"--line-endings", "lf"}, nullptr, "line-endings", "line-endings = lf # command line"},
      {{}, "\nbreak-control-keywords = yes\n", "break-control-keywords", "break-control-keywords = true # NEAREST:2"},
      {{}, "break-control-keywords = 1\n", "break-control-keywords", "break-control-keywords = true # NEAREST:1"},
      {{}, "break-control-keywords = On\n", "break-control-keywords", "break-control-keywords = true # NEAREST:1"},
      {{}, "break-control-keywords = 0\n", "break-control-keywords", "break-control-keywords = false # NEAREST:1"},
      {{}, "break-control-keywords = no\n", "break-control-keywords", "break-control-keywords = false # NEAREST:1"},
      {{"--break-control-keywords"}, "break-control-keywords = false\n", "break-control-keywords",
       "break-control-keywords = true # command line"},
      {{"--no-config"}, "keyword-case = upper\n", "keyword-case", "keyword-case = lower # default"},
      {{"--no-config", "--keyword-case", "upper"}, "keyword-case = preserve\n", "keyword-case",
       "keyword-case = upper # command line"},
      {{"--config", "OTHER"}, "keyword-case = upper\n", "keyword-case", "keyword-case = preserve # OTHER:1"},
      {{"--config", "OTHER"}, "identifier-case = lower\n", "identifier-case", "identifier-case = preserve # default"},
      {{"--config=OTHER", "--keyword-case=upper"}, nullptr, "keyword-case", "keyword-case = upper # command line"},
      {{"--config", "OTHER", "--no-config"}, "keyword-case = upper\n", "keyword-case",
       "keyword-case = lower # default"},
  };
  const std::string other = (dir / "other.cfg").string();
  const std::string nearest = (dir / "db" / ".corvella-sqlfmt").string();
  // Sets only keyword-case, and a value that the defaults and the nearest files don't give where
  // it is tested. That shows the files are not merged: with --config OTHER, identifier-case falls
  // back to its default although the nearest file says lower.
  Write(other, "keyword-case = preserve\n");
  // The names NEAREST and OTHER replaced by the files' paths.
  auto named = [&](std::string s) {
    // The numbers 7 and 5 are the lengths of the two words. Each loop runs until its word is gone,
    // so neither path may itself contain the word in capitals, or the loop would not end.
    for (std::size_t at; (at = s.find("NEAREST")) != std::string::npos;) s.replace(at, 7, nearest);
    for (std::size_t at; (at = s.find("OTHER")) != std::string::npos;) s.replace(at, 5, other);
    return s;
  };
  for (const auto& c : cases) {
    std::string shown;
    Args args;
    for (const std::string& a : c.args) {
      // The reading gets the real paths while the trace keeps the short words, so a failure reads
      // the same in each run.
      args.push_back(named(a));
      shown += "[" + a + "] ";
    }
    SCOPED_TRACE(shown + (c.nearest ? c.nearest : "(no settings file)"));
    // A case without a settings file must not find the one of the case before. Removing a file
    // that is not there is no error, so the first round passes too.
    fs::remove(nearest);
    if (c.nearest) Write(nearest, c.nearest);
    Options parsed;
    std::string message;
    ASSERT_TRUE(ParseOptions(args, &parsed, &message)) << message;
    // Opened anew for each case, after its settings file is in place, so nothing read for an
    // earlier case can count.
    std::unique_ptr<SettingsFinder> finder = OpenSettings(parsed, &message);
    ASSERT_TRUE(finder) << message;
    // x.sql is never written: its path alone settles which folder the search starts from.
    std::shared_ptr<const Settings> settings = finder->ForFile(dir / "db" / "x.sql", &message);
    ASSERT_TRUE(settings) << message;
    EXPECT_EQ(Described(*settings, c.key), named(c.expected));
  }
}

TEST_F(SqlfmtSettingsPrecedence, ConfigFileThatCannotBeReadStopsTheRun) {
  // Returns the message of the refusal. The checks are EXPECT because the ASSERT macros return
  // without a value, which a lambda returning a string cannot do.
  auto refusal = [](const std::string& config) {
    Options parsed;
    std::string message;
    EXPECT_TRUE(ParseOptions({"--config", config}, &parsed, &message)) << message;
    // The reading accepts the name without looking at the file; only opening the settings finds
    // out, and answers with a null pointer and the message.
    EXPECT_FALSE(OpenSettings(parsed, &message));
    return message;
  };
  const std::string missing = (dir / "missing.cfg").string();
  // rfind from position 0 can match only at the start, so 0 means the message begins with this
  // text. The reason after the colon is left open.
  EXPECT_EQ(refusal(missing).rfind("cannot read settings file '" + missing + "': ", 0), 0u) << refusal(missing);
  // A folder is there, but is no file.
  const std::string folder = (dir / "db").string();
  // Here the whole message is compared, reason included.
  EXPECT_EQ(refusal(folder), "cannot read settings file '" + folder + "': no such file");
}

}  // namespace
