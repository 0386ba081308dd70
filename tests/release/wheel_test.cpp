// The wheels as a Python user takes them: read as pip reads them (their
// RECORD of hashes, their tag and metadata); the Linux one installed with pip
// into a fresh virtual environment without an index, the tool then found on
// the environment's path and run, and removed again by pip; the Windows one
// unpacked by pip for Windows and its tool run under Wine.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "corvella_version.h"
#include "tests/support/shell_run.h"

namespace {

using namespace shelltest;

class Wheel : public ::testing::Test {
 protected:
  void SetUp() override {
    wheel = Env("CORVELLA_WHEEL");
    ASSERT_FALSE(wheel.empty()) << "CORVELLA_WHEEL names no wheel";
    ASSERT_TRUE(Exists(wheel)) << wheel << " is missing; 'make package' makes it";
    ASSERT_TRUE(scratch.Make("corvella-wheel"));
    root = scratch.path();
  }
  ScratchDir scratch;
  std::string wheel, root;
};

struct WheelCase {
  const char* variable;  // the environment variable naming the wheel
  const char* tag;
  const char* script;  // the tool's name in the environment
  const char* system;  // its operating system's classifier
  const char* notice;  // a component only its notices name
};

class Wheels : public ::testing::TestWithParam<WheelCase> {};

// Every member is in RECORD with its size and its SHA-256 (URL-safe base64,
// no padding), RECORD itself without; nothing else is listed. The metadata
// has the home page, the project's URLs, the licence's classifier and the
// manual page's DESCRIPTION for a description; the licence and the notices
// of what the tool carries are in the dist-info.
TEST_P(Wheels, NameTagRecordAndMetadataAreAsPipReadsThem) {
  const WheelCase& c = GetParam();
  const std::string wheel = Env(c.variable);
  ASSERT_TRUE(Exists(wheel)) << c.variable << ": " << wheel << " is missing; 'make package' makes it";
  const std::string name = wheel.substr(wheel.find_last_of('/') + 1);
  EXPECT_EQ(name, std::string("corvella_sqlfmt-") + CORVELLA_VERSION + "-" + c.tag + ".whl");
  const std::string source = Env("CORVELLA_SOURCE_DIR");
  const ShellRun check = Shell("python3 - " + Quote(wheel) + " " + CORVELLA_VERSION + " " + c.tag + " " + c.script +
                               " " + Quote(c.system) + " " + Quote(c.notice) + " " + Quote(CORVELLA_HOMEPAGE) + " " +
                               Quote(source) + R"( <<'PY' 2>&1
import base64, csv, hashlib, io, sys, zipfile
wheel, version, tag, script, system, notice, homepage, source = sys.argv[1:]
z = zipfile.ZipFile(wheel)
info = f"corvella_sqlfmt-{version}.dist-info"
rows = list(csv.reader(io.TextIOWrapper(z.open(info + "/RECORD"), "utf-8")))
listed = {r[0]: r for r in rows}
assert set(listed) == set(z.namelist()), (sorted(listed), z.namelist())
for path, (_, digest, size) in ((p, r[:3]) for p, r in listed.items()):
    if path == info + "/RECORD":
        assert digest == "" and size == "", path
        continue
    data = z.read(path)
    want = "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    assert digest == want and int(size) == len(data), path
meta = z.read(info + "/WHEEL").decode()
assert f"Tag: {tag}\n" in meta and "Root-Is-Purelib: false\n" in meta, meta
md = z.read(info + "/METADATA").decode()
for line in ("Name: corvella-sqlfmt", f"Version: {version}", f"Home-page: {homepage}",
             f"Project-URL: Homepage, {homepage}", "Classifier: License :: OSI Approved :: MIT License",
             f"Classifier: {system}", "Description-Content-Type: text/plain"):
    assert line + "\n" in md, (line, md)
head, description = md.split("\n\n", 1)
assert description.startswith("corvella-sqlfmt re-lays out Oracle scripts in one fixed layout"), description
assert "\\f" not in description and ".PP" not in description, description
assert "Formatting a formatted script again changes\nnothing." in description, description
assert z.read(info + "/LICENSE") == open(source + "/LICENSE", "rb").read()
notices = z.read(info + "/THIRD-PARTY-NOTICES.txt").decode()
for name in ("GCC run-time libraries", "GCC RUNTIME LIBRARY EXCEPTION", notice):
    assert name in notices, (name, notices[:400])
assert "@" + "CORVELLA_" not in notices, notices
tool = z.getinfo(f"corvella_sqlfmt-{version}.data/scripts/{script}")
assert (tool.external_attr >> 16) & 0o111, oct(tool.external_attr >> 16)
print("ok")
PY)");
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out, "ok\n");
}

INSTANTIATE_TEST_SUITE_P(
    LinuxAndWindows, Wheels,
    ::testing::Values(WheelCase{"CORVELLA_WHEEL", "py3-none-manylinux_2_17_x86_64", "corvella-sqlfmt",
                                "Operating System :: POSIX :: Linux", "GNU C Library"},
                      WheelCase{"CORVELLA_WIN32_WHEEL", "py3-none-win32", "corvella-sqlfmt.exe",
                                "Operating System :: Microsoft :: Windows", "winpthreads"}),
    [](const ::testing::TestParamInfo<WheelCase>& info) { return info.index == 0 ? "Linux" : "Windows"; });

TEST_F(Wheel, PipInstallsTheToolOnTheEnvironmentsPath) {
  const std::string venv = root + "/venv";
  const ShellRun made = ShellWithErrors("python3 -m venv " + Quote(venv));
  ASSERT_EQ(made.status, 0) << made.out;
  const ShellRun installed =
      ShellWithErrors(Quote(venv + "/bin/pip") + " install --no-index --disable-pip-version-check " + Quote(wheel));
  ASSERT_EQ(installed.status, 0) << installed.out;

  // In the activated environment the name alone finds it.
  const std::string activate = ". " + Quote(venv + "/bin/activate") + " && ";
  const ShellRun found = Shell(activate + "command -v corvella-sqlfmt");
  EXPECT_EQ(found.out, venv + "/bin/corvella-sqlfmt\n");
  const ShellRun version = Shell(activate + "corvella-sqlfmt --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("corvella-sqlfmt ") + CORVELLA_VERSION + "\n");

  const std::string input = root + "/input.sql";
  std::ofstream(input, std::ios::binary) << "SELECT a,b FROM t WHERE x=1; -- done\nexit\n";
  const ShellRun formatted = Shell(activate + "corvella-sqlfmt " + Quote(input));
  EXPECT_EQ(formatted.status, 0);
  EXPECT_EQ(formatted.out, "select a, b\nfrom t\nwhere x = 1;\n-- done\nexit\n");
  const ShellRun rewritten = Shell(activate + "corvella-sqlfmt -i " + Quote(input) + " && corvella-sqlfmt --check " +
                                   Quote(input));
  EXPECT_EQ(rewritten.status, 0) << rewritten.out;
  EXPECT_TRUE(Exists(venv + "/share/man/man1/corvella-sqlfmt.1"));

  const ShellRun removed = ShellWithErrors(Quote(venv + "/bin/pip") + " uninstall -y corvella-sqlfmt");
  EXPECT_EQ(removed.status, 0) << removed.out;
  EXPECT_FALSE(Exists(venv + "/bin/corvella-sqlfmt"));
}

// The Windows wheel as pip unpacks it for Windows, into a folder of its own
// (pip on Linux refuses to install it into the environment itself), and its
// tool run from there under Wine.
TEST(Win32Wheel, PipUnpacksItForWindowsAndTheToolRunsUnderWine) {
  const std::string wheel = Env("CORVELLA_WIN32_WHEEL");
  ASSERT_TRUE(Exists(wheel)) << wheel << " is missing; 'make package' makes it";
  ScratchDir scratch;
  ASSERT_TRUE(scratch.Make("corvella-win32-wheel"));
  const std::string root = scratch.path(), venv = root + "/venv", target = root + "/windows";
  const ShellRun made = ShellWithErrors("python3 -m venv " + Quote(venv));
  ASSERT_EQ(made.status, 0) << made.out;
  const std::string pip = Quote(venv + "/bin/pip") + " install --no-index --no-deps --disable-pip-version-check ";
  const ShellRun here = ShellWithErrors(pip + Quote(wheel));
  EXPECT_NE(here.status, 0) << here.out;
  EXPECT_NE(here.out.find("is not a supported wheel on this platform"), std::string::npos) << here.out;
  const ShellRun unpacked =
      ShellWithErrors(pip + "--platform win32 --only-binary=:all: --target " + Quote(target) + " " + Quote(wheel));
  ASSERT_EQ(unpacked.status, 0) << unpacked.out;
  const std::string exe = target + "/bin/corvella-sqlfmt.exe";
  ASSERT_TRUE(Exists(exe)) << unpacked.out;
  EXPECT_TRUE(Exists(target + "/share/man/man1/corvella-sqlfmt.1"));

  const std::string input = root + "/input.sql";
  std::ofstream(input, std::ios::binary) << "SELECT a,b FROM t WHERE x=1;\r\n";
  const ShellRun run = Shell(Quote(Env("CORVELLA_WINE_SESSION")) + " sh -c " +
                             Quote("wine " + Quote(exe) + " --version && wine " + Quote(exe) + " \"$(winepath -w " +
                                   Quote(input) + ")\""));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, std::string("corvella-sqlfmt ") + CORVELLA_VERSION + "\nselect a, b\r\nfrom t\r\nwhere x = 1;\r\n");
}

}  // namespace
