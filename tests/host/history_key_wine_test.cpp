// The history's key sealed with the real data protection API: it opens
// again for this user, not with the stores' entropy, and an archive kept
// under it reopens with its items.
#include <gtest/gtest.h>

#include <filesystem>

#include "host/archive/archive.h"
#include "host/win32/history_key_sealer.h"
#include "host/win32/stores_keeper.h"
#include "tests/support/scratch_dir.h"

namespace host {
namespace {

TEST(HistoryKeySealer, OpensForThisUserAndNotAsTheStoresBlock) {
  HistoryKeySealer sealer;
  const std::string key(32, '\x7f');
  std::string sealed, back, error;
  ASSERT_TRUE(sealer.Seal(key, sealed));
  EXPECT_EQ(sealed.find(key), std::string::npos);
  ASSERT_TRUE(sealer.Unseal(sealed, back));
  EXPECT_EQ(back, key);
  EXPECT_FALSE(OpenForUser(sealed, STORES_ENTROPY, back, error));
}

TEST(HistoryKeySealer, AnArchiveUnderItReopensWithItsItems) {
  testdir::ScratchDir scratch;
  ASSERT_TRUE(scratch.Make("history"));
  const std::filesystem::path folder(scratch.path());
  HistoryKeySealer sealer;
  archive::ArchiveOptions options;
  options.path = (folder / "CorvellaHistory.db").u8string();
  options.sealer = &sealer;
  archive::OpenResult result;
  {
    std::unique_ptr<archive::Archive> a = archive::Archive::Open(options, result);
    ASSERT_NE(a, nullptr) << result.message;
    EXPECT_EQ(result.state, archive::OpenResult::State::CREATED);
    a->Add(archive::ItemKind::TEXT, u"Καλημέρα κόσμε", "notepad.exe");
    ASSERT_TRUE(a->Flush());
  }
  std::unique_ptr<archive::Archive> a = archive::Archive::Open(options, result);
  ASSERT_NE(a, nullptr) << result.message;
  EXPECT_EQ(result.state, archive::OpenResult::State::OPENED);
  const std::vector<archive::Item> items = a->Search(u"ΚΌΣΜΕ");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, u"Καλημέρα κόσμε");
}

}  // namespace
}  // namespace host
