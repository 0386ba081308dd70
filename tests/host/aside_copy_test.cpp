// Unreadable files moved aside: each under a name of its own, never over an
// earlier copy, a name taken by a folder or by a companion skipped; a move
// that finds its name taken fails and changes nothing.
#include "host/aside_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// caller moves it. A failed open goes unreported here.
void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A file that cannot be opened reads as "", the same as an empty one, so the tests compare against
// non-empty text.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return fs::exists(path); }

class AsideCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Make("aside"));
    // Up to C++17 u8string() gives a std::string; from C++20 it gives a std::u8string, which does
    // not assign to path_.
    path_ = (fs::path(scratch_.path()) / "Corvella Stores.dat").u8string();
  }
  testdir::ScratchDir scratch_;
  std::string path_;
};

TEST_F(AsideCopy, EachFailureInARowKeepsItsOwnCopy) {
  const char* const expected[] = {".bad", ".bad.1", ".bad.2"};
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(expected[n]);
    Write(path_, "failure " + std::to_string(n));
    std::string error;
    EXPECT_EQ(MoveAside(path_, error), path_ + expected[n]) << error;
    EXPECT_FALSE(Exists(path_));
  }
  // Read only after the last move, so a later move that overwrote an earlier copy would show.
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Read(path_ + expected[n]), "failure " + std::to_string(n));
}

TEST_F(AsideCopy, ANameTakenByAnythingIsPassedOver) {
  const struct {
    const char* name;
    std::string (*take)(const std::string& bad);  // what it made
    std::vector<std::string> companions;
  } rows[] = {
      {"a file",
       [](const std::string& bad) {
         Write(bad, "earlier");
         return bad;
       },
       {}},
      {"a folder", [](const std::string& bad) { return fs::create_directory(bad), bad; }, {}},
      {"a companion of the name",
       [](const std::string& bad) {
         // The name itself stays free here; only the "-wal" in the row's companions makes index 0
         // count as taken.
         Write(bad + "-wal", "pages");
         return bad + "-wal";
       },
       {"-wal"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one folder. Left in place, the first row's ".bad" and ".bad.1" would push the
    // next row's file on to ".bad.2".
    fs::remove_all(scratch_.path());
    fs::create_directory(scratch_.path());
    const std::string earlier = row.take(AsideName(path_, 0));
    Write(path_, "unreadable");
    std::string error;
    EXPECT_EQ(MoveAside(path_, error, row.companions), AsideName(path_, 1)) << error;
    EXPECT_EQ(Read(AsideName(path_, 1)), "unreadable");
    EXPECT_TRUE(Exists(earlier)) << "the earlier one went";
  }
}

TEST_F(AsideCopy, AMoveNeverReplacesAndAMissingFileIsNotMoved) {
  Write(path_, "new");
  Write(path_ + ".other", "kept");
  std::string error;
  bool taken = false;
  EXPECT_FALSE(MoveWithoutReplacing(path_, path_ + ".other", error, &taken));
  EXPECT_TRUE(taken);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Read(path_), "new");
  EXPECT_EQ(Read(path_ + ".other"), "kept");

  fs::remove(path_);
  // The refused move above left its message here; without clearing it, the check for a new message
  // would pass by itself.
  error.clear();
  EXPECT_EQ(MoveAside(path_, error), "");
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Exists(AsideName(path_, 0)));
}

TEST_F(AsideCopy, NamesCountUpFromBad) {
  EXPECT_EQ(AsideName("C:\\x\\CorvellaStores.dat", 0), "C:\\x\\CorvellaStores.dat.bad");
  EXPECT_EQ(AsideName("C:\\x\\CorvellaStores.dat", 1), "C:\\x\\CorvellaStores.dat.bad.1");
  // Index 0 is the bare ".bad", so a last suffix of 999 means 1000 names in all.
  EXPECT_EQ(AsideName("h.db", MAX_ASIDE_COPIES - 1), "h.db.bad.999");
}

}  // namespace
}  // namespace host
