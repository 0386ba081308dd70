// pre-commit as a project uses it, with Debian's pre-commit and the built
// corvella-sqlfmt on the path, in a scratch repository that holds a script to
// change, a formatted one and a file of another kind: the README's
// .pre-commit-config.yaml exactly as it stands there (and as --help and the
// manual page print it), and the repository's own hooks through try-repo.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/shell_run.h"

namespace fs = std::filesystem;

namespace {

using namespace shelltest;

const fs::path SOURCE = CORVELLA_SOURCE_DIR;
const std::string GIT = "git -c user.name=corvella -c user.email=corvella@invalid -c init.defaultBranch=main ";

// The README's one yaml block: the project's .pre-commit-config.yaml.
std::string ReadmeConfig() {
  const std::string readme = ReadFile((SOURCE / "README.md").string());
  const std::string open = "```yaml\n";
  const std::size_t start = readme.find(open);
  if (start == std::string::npos || readme.find(open, start + 1) != std::string::npos) return "";
  const std::size_t end = readme.find("```\n", start + open.size());
  return end == std::string::npos ? "" : readme.substr(start + open.size(), end - start - open.size());
}

// The lines of `text` that stand between the line `after` and the first
// empty line (or, with `until`, the line `until`), with `indent` characters
// taken from each.
std::string Block(const std::string& text, const std::string& after, const std::string& until, std::size_t indent) {
  std::size_t at = text.find(after + "\n");
  if (at == std::string::npos) return "";
  at += after.size() + 1;
  std::string block;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line == until) break;
    block += (line.size() > indent ? line.substr(indent) : std::string()) + "\n";
    at = end + 1;
  }
  return block;
}

// roff's escapes in a manual page's no-fill block, as the page shows them.
std::string Unroff(std::string s) {
  for (std::size_t at; (at = s.find("\\-")) != std::string::npos;) s.replace(at, 2, "-");
  for (std::size_t at; (at = s.find("\\e")) != std::string::npos;) s.replace(at, 2, "\\");
  return s;
}

class PreCommit : public testing::Test {
 protected:
  void SetUp() override {
    if (ShellWithErrors("command -v pre-commit").status != 0)
      GTEST_SKIP() << "pre-commit is not installed (scripts/setup.sh)";
    ASSERT_TRUE(scratch.Make("corvella_precommit"));
    root = scratch.path();
    fs::create_directories(root / "project");
    Write("changed.sql", "SELECT a FROM t WHERE x=1; -- done\n");
    Write("clean.pkb", "select a\nfrom t;\n");
    Write("notes.txt", "SELECT  not  a  script\n");
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(root / "project" / name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) { return ReadFile((root / "project" / name).string()); }

  // The project made a repository, with every file it holds added.
  void MakeRepository() {
    const ShellRun made = InProject(GIT + "init -q && " + GIT + "add .");
    ASSERT_EQ(made.status, 0) << made.out;
  }
  // `command` run in the project with the built tool first on the path and
  // pre-commit's cache in the scratch folder.
  ShellRun InProject(const std::string& command) {
    const std::string tools = fs::path(CORVELLA_SQLFMT).parent_path().string();
    return ShellWithErrors("cd " + Quote((root / "project").string()) + " && export PATH=" + Quote(tools) +
                           ":\"$PATH\" PRE_COMMIT_HOME=" + Quote((root / "cache").string()) + " && " + command);
  }

  ScratchDir scratch;
  fs::path root;
};

TEST_F(PreCommit, HelpAndManualPageShowTheReadmesConfiguration) {
  const std::string config = ReadmeConfig();
  ASSERT_NE(config, "") << "README.md has no single ```yaml block";
  EXPECT_NE(config.find("repo: local"), std::string::npos) << config;
  EXPECT_NE(config.find("must be installed first"), std::string::npos) << config;
  const ShellRun help = Shell(Quote(CORVELLA_SQLFMT) + " --help");
  EXPECT_EQ(Block(help.out, "project's .pre-commit-config.yaml:", "", 2), config);
  const std::string man = ReadFile((SOURCE / "tools" / "corvella-sqlfmt.1").string());
  const std::size_t section = man.find(".SH PRE-COMMIT");
  ASSERT_NE(section, std::string::npos);
  EXPECT_EQ(Unroff(Block(man.substr(section), ".nf", ".fi", 0)), config);
}

// The local hook is the repository's hook of the same id: the entry, the
// language and the files that each line of the README names.
TEST_F(PreCommit, TheReadmesHookIsTheRepositorysHook) {
  const std::string config = ReadmeConfig();
  const std::string manifest = ReadFile((SOURCE / ".pre-commit-hooks.yaml").string());
  const std::size_t hook = manifest.find("- id: corvella-sqlfmt\n");
  ASSERT_NE(hook, std::string::npos) << manifest;
  const std::string theHook = manifest.substr(hook, manifest.find("\n- id:", hook) + 1 - hook);
  for (const char* key : {"entry: ", "language: ", "files: "}) {
    SCOPED_TRACE(key);
    const std::size_t at = config.find(key);
    ASSERT_NE(at, std::string::npos) << config;
    std::string line = config.substr(at, config.find('\n', at) - at);
    line = line.substr(0, line.find("   #"));
    EXPECT_NE(theHook.find(line + "\n"), std::string::npos) << line << "\nnot in\n" << theHook;
  }
}

TEST_F(PreCommit, TheReadmesConfigurationFormatsAtEachCommit) {
  const std::string config = ReadmeConfig();
  ASSERT_NE(config, "");
  Write(".pre-commit-config.yaml", config);
  MakeRepository();
  const ShellRun installed = InProject("pre-commit install");
  ASSERT_EQ(installed.status, 0) << installed.out;

  // The commit stops: the hook changed the script, and only that one.
  const ShellRun first = InProject(GIT + "commit -qm first");
  EXPECT_NE(first.status, 0) << first.out;
  EXPECT_NE(first.out.find("files were modified by this hook"), std::string::npos) << first.out;
  EXPECT_EQ(Read("changed.sql"), "select a\nfrom t\nwhere x = 1;\n-- done\n");
  EXPECT_EQ(Read("clean.pkb"), "select a\nfrom t;\n");
  EXPECT_EQ(Read("notes.txt"), "SELECT  not  a  script\n");
  EXPECT_NE(InProject(GIT + "rev-parse -q --verify HEAD").status, 0) << "the first commit was made";

  // Added again, the formatted script passes and the commit is made.
  const ShellRun second = InProject(GIT + "add changed.sql && " + GIT + "commit -qm first");
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_NE(second.out.find("corvella-sqlfmt...."), std::string::npos) << second.out;
  EXPECT_EQ(InProject(GIT + "rev-parse -q --verify HEAD").status, 0) << second.out;
}

// The comment's other entry: --check fails on the script and changes nothing.
TEST_F(PreCommit, TheReadmesConfigurationWithCheckOnlyFails) {
  std::string config = ReadmeConfig();
  const std::size_t entry = config.find("entry: corvella-sqlfmt -i");
  ASSERT_NE(entry, std::string::npos) << config;
  config.replace(entry, std::string("entry: corvella-sqlfmt -i").size(), "entry: corvella-sqlfmt --check");
  Write(".pre-commit-config.yaml", config);
  MakeRepository();
  const ShellRun r = InProject("pre-commit run --all-files");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("\nchanged.sql\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("clean.pkb"), std::string::npos) << r.out;
  EXPECT_EQ(Read("changed.sql"), "SELECT a FROM t WHERE x=1; -- done\n");
}

// The repository's .pre-commit-hooks.yaml, for a project that names a
// published copy: its two hooks through try-repo on the manifest as it
// stands in this tree, committed.
class RepositoryHooks : public PreCommit {
 protected:
  void SetUp() override {
    PreCommit::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(root / "hooks");
    fs::copy_file(SOURCE / ".pre-commit-hooks.yaml", root / "hooks" / ".pre-commit-hooks.yaml");
    ShellRun hooks = ShellWithErrors("cd " + Quote((root / "hooks").string()) + " && " + GIT + "init -q && " + GIT +
                                     "add . && " + GIT + "commit -qm hooks");
    ASSERT_EQ(hooks.status, 0) << hooks.out;
    MakeRepository();
  }
  // pre-commit try-repo with the hooks named (all when none), on every file.
  ShellRun TryRepo(const std::string& hook) {
    return InProject("pre-commit try-repo " + Quote((root / "hooks").string()) + " " + hook + " --all-files");
  }
};

TEST_F(RepositoryHooks, CheckHookFailsOnTheScriptToChangeAndChangesNothing) {
  ShellRun r = TryRepo("corvella-sqlfmt-check");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("corvella-sqlfmt --check...."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nchanged.sql\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("clean.pkb"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("notes.txt"), std::string::npos) << r.out;
  EXPECT_EQ(Read("changed.sql"), "SELECT a FROM t WHERE x=1; -- done\n");
}

TEST_F(RepositoryHooks, FormatHookRewritesTheScriptAndThenBothPass) {
  ShellRun r = TryRepo("corvella-sqlfmt");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("files were modified by this hook"), std::string::npos) << r.out;
  EXPECT_EQ(Read("changed.sql"), "select a\nfrom t\nwhere x = 1;\n-- done\n");
  EXPECT_EQ(Read("clean.pkb"), "select a\nfrom t;\n");
  EXPECT_EQ(Read("notes.txt"), "SELECT  not  a  script\n");
  ShellRun again = TryRepo("");
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("corvella-sqlfmt...."), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("corvella-sqlfmt --check...."), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("Failed"), std::string::npos) << again.out;
}

}  // namespace
