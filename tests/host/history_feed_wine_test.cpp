// The host's history archive on the real platform: the archive opened beside
// the settings off the window's thread, a damaged one moved aside (found at
// opening, or by the check after it), and the
// clipboard's changes fed into it from other processes (clipboard_peer.exe),
// with the window of this process and the shipped hot-key library.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/archive/archive.h"
#include "host/win32/history_key_sealer.h"
#include "host/win32/host_app.h"
#include "host/win32/startup.h"
#include "tests/host/archive_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;

const std::string BIN = host::ProgramFolder();

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.Make("corvella-history")); }
  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : app.log()) printf("  host log: %s\n", line.c_str());
    app.Stop();
  }

  std::string Path(const std::string& name) const { return dir.path() + "\\" + name; }
  std::string DatabasePath() const { return Path(host::HISTORY_FILE_NAME); }

  host::HostApp::Config Config() const {
    host::HostApp::Config config;
    config.hookPath = BIN + "CorvellaHook.dll";
    config.pluginFolder = dir.path();
    config.quitOnClose = false;
    config.settings.hidden = true;
    config.historyPath = DatabasePath();
    return config;
  }
  bool StartAndWaitForTheArchive(const host::HostApp::Config& config) {
    if (!app.Start(config)) return false;
    return PumpUntil([this] { return !app.history().opening(); }, 10000);
  }

  testdir::ScratchDir dir;
  host::HostApp app;
};

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST_F(HistoryTest, TheArchiveOpensBesideTheSettingsAndIsHandedToTheWindowThread) {
  ASSERT_TRUE(app.Start(Config()));
  // The window is up before the archive: opening it happens elsewhere.
  ASSERT_TRUE(PumpUntil([this] { return app.archive() != nullptr; }, 10000)) << app.status();
  EXPECT_TRUE(Exists(DatabasePath()));
  EXPECT_TRUE(Exists(Path("CorvellaHistory.key")));
  EXPECT_EQ(app.history().openResult().state, archive::OpenResult::State::CREATED);
  EXPECT_EQ(app.archive()->Count(), 0);
  EXPECT_EQ(app.archive()->IntegrityCheck(), "ok");
  app.Stop();
  EXPECT_EQ(app.archive(), nullptr);

  // Again: the same database, opened as it was.
  ASSERT_TRUE(StartAndWaitForTheArchive(Config()));
  ASSERT_NE(app.archive(), nullptr);
  EXPECT_EQ(app.history().openResult().state, archive::OpenResult::State::OPENED);
}

TEST_F(HistoryTest, ADamagedDatabaseIsMovedAsideAndTheStatusLineSaysSo) {
  ASSERT_TRUE(StartAndWaitForTheArchive(Config()));
  ASSERT_NE(app.archive(), nullptr);
  app.Stop();
  // Its pages overwritten: it no longer decrypts.
  {
    std::fstream f(DatabasePath(), std::ios::in | std::ios::out | std::ios::binary);
    const std::string junk(8192, 'x');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  ASSERT_TRUE(StartAndWaitForTheArchive(Config()));
  ASSERT_NE(app.archive(), nullptr) << app.status();
  EXPECT_EQ(app.history().openResult().state, archive::OpenResult::State::REPLACED);
  EXPECT_TRUE(Exists(DatabasePath() + ".bad"));
  EXPECT_NE(app.status().find("moved to CorvellaHistory.db.bad"), std::string::npos) << app.status();
  bool logged = false;
  for (const std::string& line : app.log()) logged = logged || line.find("CorvellaHistory.db.bad") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(app.archive()->IntegrityCheck(), "ok");
}

// Damaged past the pages opening reads: the archive opens at once, and the
// check that follows moves it aside; the status line and the log say so.
TEST_F(HistoryTest, ADatabaseFoundDamagedAfterOpeningIsMovedAsideAndTheStatusLineSaysSo) {
  ASSERT_TRUE(StartAndWaitForTheArchive(Config()));
  ASSERT_NE(app.archive(), nullptr);
  for (int i = 0; i < 3000; ++i)
    app.archive()->Add(archive::ItemKind::TEXT,
                       u"old item " + archive::FromUtf8(std::to_string(i)) + u" " + std::u16string(600, u'o'),
                       "test.exe");
  ASSERT_TRUE(app.archive()->Flush());
  app.Stop();
  host::HistoryKeySealer sealer;
  archivetest::DamageMiddleItemsPage(DatabasePath(), sealer);

  ASSERT_TRUE(StartAndWaitForTheArchive(Config()));
  ASSERT_NE(app.archive(), nullptr) << app.status();
  EXPECT_EQ(app.history().openResult().state, archive::OpenResult::State::OPENED);
  ASSERT_TRUE(PumpUntil([this] { return app.status().find("its check failed") != std::string::npos; }, 20000))
      << app.status();
  EXPECT_NE(app.status().find("moved to CorvellaHistory.db.bad"), std::string::npos) << app.status();
  EXPECT_TRUE(Exists(DatabasePath() + ".bad"));
  bool logged = false;
  for (const std::string& line : app.log()) logged = logged || line.find("its check failed") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(app.archive()->IntegrityCheck(), "ok");
  EXPECT_TRUE(app.archive()->Search(u"old item").empty());
}

TEST_F(HistoryTest, AHistoryThatCannotBeMadeLeavesARunningHostThatSaysSo) {
  host::HostApp::Config config = Config();
  config.historyPath = Path("no such folder\\") + host::HISTORY_FILE_NAME;
  ASSERT_TRUE(StartAndWaitForTheArchive(config));
  EXPECT_EQ(app.archive(), nullptr);
  EXPECT_EQ(app.history().openResult().state, archive::OpenResult::State::FAILED);
  EXPECT_NE(app.status().find("The history could not be started"), std::string::npos) << app.status();
  EXPECT_TRUE(app.hotKeysOn());
}

}  // namespace
