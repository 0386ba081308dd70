// The archive's keeping: the cipher and versions, adding and its order and
// duplicates, pins, deletion, each limit, clearing, marker texts never in
// the clear, and databases that cannot be read moved aside, at opening or
// when the check after it finds them damaged.
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/archive/history_jsonl.h"
#include "host/archive/random_bytes.h"
#include "tests/host/archive_fixture.h"

namespace archivetest {
namespace {

using archive::Item;
using archive::ItemKind;
using State = archive::OpenResult::State;
namespace fs = std::filesystem;

// The round trip runs in three steps: write through the archive, read the closed file without the
// key, then open it again with the key.
TEST_F(ArchiveTest, EncryptedWithChaCha20AndNamesItsVersions) {
  ASSERT_EQ(Open(), State::CREATED);
  AddText(u"a first text");
  ASSERT_TRUE(archive_->Flush());
  std::printf("%s\n", archive::LibraryVersions().c_str());
  // The expected text comes from the macros of the headers this test was compiled with, so a
  // library reporting another version than its headers fails here.
  EXPECT_EQ(archive::LibraryVersions(),
            std::string("SQLite ") + SQLITE_VERSION + ", " + SQLITE3MC_VERSION_STRING);
  EXPECT_EQ(archive_->Cipher(), "chacha20");
  EXPECT_EQ(archive_->IntegrityCheck(), "ok");
  // Closed before the raw reads, so that they look at the file at rest and not at one the archive
  // still holds open.
  archive_.reset();

  // Without the key the file is no database at all: not even its header reads.
  EXPECT_NE(ReadBytes(path_).compare(0, 16, std::string("SQLite format 3\0", 16)), 0);
  sqlite3* raw = nullptr;
  // Opening succeeds even on an encrypted file because SQLite reads nothing yet. The first query
  // has to read the header, so SQLITE_NOTADB is expected from the exec and not from the open.
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(raw, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr), SQLITE_NOTADB);
  sqlite3_close(raw);

  // The same file opens with its key and still holds the text, so the failures above came from the
  // missing key and not from a broken file.
  ASSERT_EQ(Open(), State::OPENED);
  EXPECT_EQ(Listed(), std::vector<std::u16string>{u"a first text"});
}

TEST_F(ArchiveTest, NewestFirstAndTheSameTextAgainMovesToTheTop) {
  struct Case {
    const char* name;
    std::vector<std::u16string> copies;
    std::vector<std::u16string> listed;
  } cases[] = {
      {"in order", {u"one", u"two", u"three"}, {u"three", u"two", u"one"}},
      {"again moves up", {u"one", u"two", u"three", u"one"}, {u"one", u"three", u"two"}},
      {"the newest again", {u"one", u"two", u"two"}, {u"two", u"one"}},
      {"case differs", {u"Text", u"text"}, {u"text", u"Text"}},
      {"white space kept", {u"a b", u"a  b", u"a b\r\n"}, {u"a b\r\n", u"a  b", u"a b"}},
      {"every script", {u"Ωμέγα", u"日本語", u"😀 emoji", u"Ωμέγα"}, {u"Ωμέγα", u"😀 emoji", u"日本語"}},
  };
  // A case starts from an empty folder: Open must report CREATED after Fresh, so no text of the
  // case before can slip into the list or the count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    ASSERT_EQ(Open(), State::CREATED);
    for (const std::u16string& t : c.copies) AddText(t);
    EXPECT_EQ(Listed(), c.listed);
    // The count shows that a repeated text is moved and not stored twice: "again moves up" adds
    // four texts and must end with three items.
    EXPECT_EQ(archive_->Count(), static_cast<int64_t>(c.listed.size()));
  }
}

TEST_F(ArchiveTest, KeepsTimeProgramKindAndALoneSurrogate) {
  ASSERT_EQ(Open(), State::CREATED);
  // 0xD83D is the first half of a surrogate pair and a space follows it, so the text is not valid
  // UTF-16. It must still come back unit for unit, which a strict conversion to UTF-8 and back
  // would not manage.
  const std::u16string lone = std::u16string(u"half ") + char16_t(0xD83D) + u" pair";
  AddText(lone, "editor.exe");
  // Taken before the clock moves on, so the check below tells the time of the copy from the time
  // of the later one.
  const int64_t copiedAt = now_;
  now_ += 1000;
  archive_->Add(ItemKind::FILES, archive::JoinPaths({u"C:\\Users\\Ана\\отчёт.docx", u"D:\\照片\\a.png"}),
                "explorer.exe");
  ASSERT_TRUE(archive_->Flush());
  // Opened again so that the fields checked below have been through the database file.
  Open();
  const std::vector<Item> items = archive_->Search(u"");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, ItemKind::FILES);
  EXPECT_EQ(archive::SplitPaths(items[0].text),
            (std::vector<std::u16string>{u"C:\\Users\\Ана\\отчёт.docx", u"D:\\照片\\a.png"}));
  EXPECT_EQ(items[0].program, "explorer.exe");
  EXPECT_EQ(items[1].kind, ItemKind::TEXT);
  EXPECT_EQ(items[1].text, lone);
  EXPECT_EQ(items[1].copiedMs, copiedAt);
  EXPECT_EQ(items[1].program, "editor.exe");
  EXPECT_GT(items[0].id, items[1].id);
}

TEST_F(ArchiveTest, PinsComeFirstAndStayPinnedWhenCopiedAgain) {
  ASSERT_EQ(Open(), State::CREATED);
  for (const char16_t* t : {u"one", u"two", u"three", u"four"}) AddText(t);
  archive_->SetPinned(IdOf(u"two"), true);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"two", u"four", u"three", u"one"}));
  // Copying a pinned text again must neither drop its pin nor add a second "two".
  AddText(u"two");
  AddText(u"five");
  ASSERT_TRUE(archive_->Flush());
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"two", u"five", u"four", u"three", u"one"}));
  EXPECT_TRUE(archive_->Search(u"")[0].pinned);
  // Unpinning shows where the second copy left the item: "two" now stands between "five" and
  // "four", by its latest copy, and not back between "three" and "one".
  archive_->SetPinned(IdOf(u"two"), false);
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"five", u"two", u"four", u"three", u"one"}));
}

TEST_F(ArchiveTest, DeleteRemovesOneItemForGood) {
  ASSERT_EQ(Open(), State::CREATED);
  for (const char16_t* t : {u"keep me", u"delete me", u"keep me too"}) AddText(t);
  archive_->Delete(IdOf(u"delete me"));
  EXPECT_EQ(Listed(), (std::vector<std::u16string>{u"keep me too", u"keep me"}));
  // The list and the search are checked apart, since an item could leave the one and still be
  // found by the other.
  EXPECT_TRUE(Listed(u"delete").empty());
  // After a restart the item must still be gone, so the deletion has reached the file.
  Open();
  EXPECT_EQ(archive_->Count(), 2);
  EXPECT_TRUE(Listed(u"delete").empty());
}

TEST_F(ArchiveTest, PastALimitTheOldestUnpinnedGo) {
  // Ten texts of 100 bytes ("t0…", "t1…", …), one a day, "t2" pinned; then
  // the limit.
  struct Case {
    const char* name;
    // In the order items, megabytes, days. Zero sets no limit, as the "none" case shows. Pins
    // count towards the number of items but are not removed: with a limit of 4, "t2" takes one
    // place and leaves three for "t9", "t8" and "t7"; with a limit of 1 it takes the only one.
    archive::Limits limits;
    std::vector<std::u16string> kept;  // first letters and digit, newest first
  } cases[] = {
      {"items", {4, 0, 0}, {u"t2", u"t9", u"t8", u"t7"}},
      {"megabytes", {0, 1, 0}, {u"t2", u"t9", u"t8", u"t7", u"t6", u"t5", u"t4", u"t3", u"t1", u"t0"}},
      {"days", {0, 0, 3}, {u"t2", u"t9", u"t8", u"t7"}},
      {"none", {0, 0, 0}, {u"t2", u"t9", u"t8", u"t7", u"t6", u"t5", u"t4", u"t3", u"t1", u"t0"}},
      {"only pins left", {1, 0, 0}, {u"t2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // No limit holds while the texts are added, so whatever goes is removed by the SetLimits call
    // below.
    limits_ = archive::Limits{0, 0, 0};
    ASSERT_EQ(Open(), State::CREATED);
    for (int i = 0; i < 10; ++i) {
      now_ += 86400000;
      std::u16string text = u"t" + std::u16string(1, char16_t(u'0' + i));
      text.resize(100, u'.');
      archive_->Add(ItemKind::TEXT, text, "p.exe");
      // Pinned while the third text is the newest. The flush comes first because the search has to
      // find the stored item to give its id.
      if (i == 2) {
        ASSERT_TRUE(archive_->Flush());
        archive_->SetPinned(archive_->Search(u"t2..")[0].id, true);
      }
    }
    // Half a day past the last copy keeps the ages off the edge of the limit: "t7" is 2.5 days old
    // and stays under a limit of 3 days, "t6" is 3.5 days old and goes.
    now_ += 86400000 / 2;
    archive_->SetLimits(c.limits);
    std::vector<std::u16string> kept;
    for (const std::u16string& t : Listed()) kept.push_back(t.substr(0, 2));
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(ArchiveTest, TheMegabyteLimitCountsTheItemsBytes) {
  limits_ = archive::Limits{0, 1, 0};
  ASSERT_EQ(Open(), State::CREATED);
  // Each text is 307201 characters. Three make 921603 bytes, under the limit of 1048576; four make
  // 1228804. Keeping three also shows that a Latin letter counts as one byte: at two bytes, a
  // single text would fit.
  const std::u16string big(300 * 1024, u'x');
  for (char16_t c : {u'a', u'b', u'c', u'd', u'e'}) AddText(std::u16string(1, c) + big, "p.exe");
  ASSERT_TRUE(archive_->Flush());
  // 1 MiB holds three of the 300 KiB texts, not four.
  EXPECT_EQ(archive_->Count(), 3);
  EXPECT_LE(archive_->StoredBytes(), 1024 * 1024);
  EXPECT_EQ(Listed()[0].substr(0, 1), u"e");
  EXPECT_EQ(Listed()[2].substr(0, 1), u"c");
}

TEST_F(ArchiveTest, ClearEmptiesEverythingAndTheFilesShrink) {
  ASSERT_EQ(Open(), State::CREATED);
  archive_.reset();  // checkpointed: the file of an empty archive
  const auto empty = fs::file_size(path_);
  ASSERT_EQ(Open(), State::OPENED);
  for (int i = 0; i < 300; ++i) AddText(u"some text to clear " + archive::FromUtf8(std::to_string(i)));
  // A pin protects an item from the limits but not from Clear, which must leave a count of zero.
  archive_->SetPinned(IdOf(u"some text to clear 7"), true);
  ASSERT_TRUE(archive_->Flush());
  // The WAL is added in because texts just written may stand there and not yet in the main file.
  const auto before = fs::file_size(path_) + fs::file_size(path_ + "-wal");
  ASSERT_TRUE(archive_->Clear());
  EXPECT_EQ(archive_->Count(), 0);
  EXPECT_TRUE(Listed().empty());
  // file_size throws when the file is missing, so the WAL must still be there, cut to zero bytes,
  // while the archive stays open.
  EXPECT_EQ(fs::file_size(path_ + "-wal"), 0u);
  // Makes sure that the texts had grown the files at all; otherwise the next check could pass with
  // nothing to shrink.
  EXPECT_LT(empty, before);
  EXPECT_LE(fs::file_size(path_), empty);
  AddText(u"after the clear");
  EXPECT_EQ(Listed(), std::vector<std::u16string>{u"after the clear"});
  EXPECT_EQ(archive_->IntegrityCheck(), "ok");
}

TEST_F(ArchiveTest, NoMarkerStandsInAnyFileInTheClear) {
  const std::u16string markers[] = {u"ZqMarkerLatin42", u"ЖqМаркерКириллица", u"ΣqΔείκτηςΕλληνικά", u"標記日本語テキスト"};
  ASSERT_EQ(Open(), State::CREATED);
  for (int round = 0; round < 50; ++round) {
    for (const std::u16string& m : markers) AddText(m + u" " + archive::FromUtf8(std::to_string(round)));
  }
  archive_->Add(ItemKind::FILES, archive::JoinPaths({u"C:\\secret\\ZqMarkerPath.txt"}), "explorer.exe");
  ASSERT_TRUE(archive_->Flush());
  // Proves that the markers were stored and can be found, so that an empty FilesHolding below
  // means they are encrypted and not that they were never written.
  ASSERT_EQ(archive_->Search(u"zqmarkerlatin42").size(), 50u);
  for (const std::u16string& m : markers) EXPECT_EQ(FilesHolding(m), std::vector<std::string>()) << archive::ToUtf8(m);
  EXPECT_EQ(FilesHolding(u"ZqMarkerPath"), std::vector<std::string>());

  // Deleted, after a restart (the WAL checkpointed), after clearing.
  archive_->Delete(IdOf(u"ZqMarkerLatin42 3"));
  Open();
  for (const std::u16string& m : markers) EXPECT_EQ(FilesHolding(m), std::vector<std::string>());
  ASSERT_TRUE(archive_->Clear());
  for (const std::u16string& m : markers) EXPECT_EQ(FilesHolding(m), std::vector<std::string>());
  archive_.reset();
  for (const std::u16string& m : markers) EXPECT_EQ(FilesHolding(m), std::vector<std::string>());
  // Once closed, the archive leaves just the database and its sealed key, with no WAL or other
  // side file that could hold text.
  EXPECT_EQ(FolderNames(), (std::vector<std::string>{"CorvellaHistory.db", "CorvellaHistory.key"}));
}

// Overwrites bytes in the middle of the database's first page and the rest.
void Damage(const std::string& path) {
  // Opened for reading as well as writing, because an output stream alone would empty the file
  // before the bytes are overwritten.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  for (std::streamoff at : {100, 5000, 9000}) {
    f.seekp(at);
    f.write("damaged!", 8);
  }
}

TEST_F(ArchiveTest, AnUnreadableDatabaseIsMovedAsideEachTimeUnderANewName) {
  struct Case {
    const char* name;
    // Runs on the closed database. `own` is the sealer the test opens with, so a key sealed by it
    // unseals correctly even when it is the wrong key.
    void (*spoil)(const std::string& db, FakeSealer& own);
    const char* why;  // in the message
  } cases[] = {
      {"damaged pages", [](const std::string& db, FakeSealer&) { Damage(db); }, "moved to CorvellaHistory.db.bad"},
      {"no database", [](const std::string& db, FakeSealer&) { std::ofstream(db, std::ios::trunc) << std::string(8192, 'x'); },
       "moved to CorvellaHistory.db.bad"},
      {"a key sealed for another user",
       [](const std::string& db, FakeSealer&) {
         FakeSealer bob("bob");
         std::string sealed;
         bob.Seal(std::string(32, 'k'), sealed);
         std::ofstream(fs::path(db).replace_extension(".key"), std::ios::binary | std::ios::trunc) << sealed;
       },
       "its key does not open for this user"},
      {"another database's key",
       [](const std::string& db, FakeSealer& own) {
         // This key unseals without trouble but does not decrypt the database. The failure
         // therefore shows when the database is read, and the message differs from that of a key
         // sealed for another user.
         std::string key(32, '\0'), sealed;
         ASSERT_TRUE(archive::RandomBytes(key.data(), key.size()));
         own.Seal(key, sealed);
         std::ofstream(fs::path(db).replace_extension(".key"), std::ios::binary | std::ios::trunc) << sealed;
       },
       "moved to CorvellaHistory.db.bad"},
      {"the key gone", [](const std::string& db, FakeSealer&) { fs::remove(fs::path(db).replace_extension(".key")); },
       "its key is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // The second pass spoils the replacement the first one left, which is why Open may report
    // CREATED or OPENED. As ".bad" is then taken, the new aside file must be named ".bad.1".
    for (const char* aside : {"CorvellaHistory.db.bad", "CorvellaHistory.db.bad.1"}) {
      const State first = Open();
      ASSERT_TRUE(first == State::CREATED || first == State::OPENED);
      AddText(u"the text before " + archive::FromUtf8(aside));
      ASSERT_TRUE(archive_->Flush());
      // Closed before the files are spoiled, so that no open connection or pending WAL can write
      // good pages over the damage.
      archive_.reset();
      c.spoil(path_, sealer_);
      ASSERT_EQ(Open(), State::REPLACED) << message_;
      EXPECT_NE(message_.find(c.why), std::string::npos) << message_;
      // `why` alone can't tell the passes apart, since "CorvellaHistory.db.bad" is also the start
      // of "CorvellaHistory.db.bad.1". This check asks for the full name.
      EXPECT_NE(message_.find(aside), std::string::npos) << message_;
      EXPECT_TRUE(fs::exists(scratch_.path() + "/" + aside));
      EXPECT_TRUE(Listed().empty());
      AddText(u"the text after");
      EXPECT_EQ(Listed(), std::vector<std::u16string>{u"the text after"});
    }
    // The first aside copy is still there beside the second.
    EXPECT_TRUE(fs::exists(scratch_.path() + "/CorvellaHistory.db.bad"));
  }
}

// A page in the middle damaged: opening is quick and does not see it, the
// check after it does. The database goes aside all the same, and what was
// done meanwhile is in the new one: copies (one pinned, one deleted again),
// or an import, which waits for the check's verdict.
TEST_F(ArchiveTest, ADatabaseFoundDamagedAfterOpeningKeepsWhatCameMeanwhile) {
  for (const bool importing : {false, true}) {
    SCOPED_TRACE(importing ? "an import" : "copies");
    Fresh();
    ASSERT_EQ(Open(), State::CREATED);
    // Some 600 characters in each of 3000 items spread them over many pages, so that a page in the
    // middle can be damaged without touching those that opening reads.
    for (int i = 0; i < 3000; ++i)
      AddText(u"old item " + archive::FromUtf8(std::to_string(i)) + u" " + std::u16string(600, u'o'));
    ASSERT_TRUE(archive_->Flush());
    archive_.reset();
    DamageMiddleItemsPage(path_, sealer_);

    std::vector<archive::OpenResult> told;
    archive::ArchiveOptions options = Options();
    // `told` is captured by reference, so it has to outlive the archive opened with these options.
    options.onReplaced = [&told](const archive::OpenResult& r) { told.push_back(r); };
    archive::OpenResult opened;
    archive_ = archive::Archive::Open(options, opened);
    ASSERT_TRUE(archive_);
    ASSERT_EQ(opened.state, State::OPENED) << opened.message;
    std::vector<std::u16string> expected;
    if (importing) {
      Item item;
      item.text = u"imported meanwhile";
      item.copiedMs = now_ + 500;
      std::istringstream in(archive::ItemToJsonLine(item) + "\n");
      const archive::ImportResult result = archive_->Import(in);
      EXPECT_TRUE(result.ok) << result.message;
      EXPECT_EQ(result.added, 1);
      expected = {u"imported meanwhile"};
    } else {
      // Queued at once, while the check still reads: the numbers are the
      // next ones of the old database.
      const int64_t newest = archive_->Search(u"", 1).at(0).id;
      AddText(u"new one");
      AddText(u"new two");
      AddText(u"new three");
      // The ids are worked out and not looked up: the three copies take newest + 1, + 2 and + 3,
      // so this pins "new two" and the next line deletes "new three". Both must still hit their
      // items once these have moved to the new database.
      archive_->SetPinned(newest + 2, true);
      archive_->Delete(newest + 3);
      expected = {u"new two", u"new one"};
    }
    const archive::OpenResult checked = archive_->WaitChecked();
    ASSERT_EQ(checked.state, State::REPLACED);
    EXPECT_EQ(checked.asidePath, path_ + ".bad");
    EXPECT_TRUE(fs::exists(checked.asidePath));
    EXPECT_NE(checked.message.find("its check failed"), std::string::npos) << checked.message;
    EXPECT_NE(checked.message.find("moved to CorvellaHistory.db.bad"), std::string::npos) << checked.message;
    if (!importing) {
      // Three texts were copied and one of them deleted, so two are carried over.
      EXPECT_NE(checked.message.find("with the 2 items copied since"), std::string::npos) << checked.message;
    }
    // The callback must run exactly once and tell the same message as WaitChecked.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].message, checked.message);
    EXPECT_EQ(Listed(), expected);
    if (!importing) {
      EXPECT_TRUE(archive_->Search(u"two").at(0).pinned);
    }
    EXPECT_EQ(archive_->IntegrityCheck(), "ok");
    AddText(u"after the check");
    // A new copy goes below the pins: after "new two" in the round of copies, at the very top in
    // the import round, which has no pin.
    expected.insert(expected.begin() + (importing ? 0 : 1), u"after the check");
    EXPECT_EQ(Listed(), expected);

    // Opened again: whole, and checked whole.
    ASSERT_EQ(Open(), State::OPENED) << message_;
    EXPECT_EQ(archive_->WaitChecked().state, State::OPENED);
    EXPECT_EQ(Listed(), expected);
  }
}

// The check of a whole database passes and changes nothing; opening a new
// one has no check to wait for.
TEST_F(ArchiveTest, TheCheckAfterOpeningPassesAWholeDatabase) {
  ASSERT_EQ(Open(), State::CREATED);
  // The database was just created, yet WaitChecked reports OPENED: its state is the verdict of the
  // check, not a repeat of what Open returned.
  EXPECT_EQ(archive_->WaitChecked().state, State::OPENED);
  for (int i = 0; i < 500; ++i) AddText(u"item " + archive::FromUtf8(std::to_string(i)));
  ASSERT_TRUE(archive_->Flush());
  ASSERT_EQ(Open(), State::OPENED);
  // Added without waiting for the check, so the copy may arrive while it runs. It must appear
  // once, making 501 items with the 500 before.
  AddText(u"one more");
  EXPECT_EQ(archive_->WaitChecked().state, State::OPENED);
  EXPECT_FALSE(fs::exists(path_ + ".bad"));
  EXPECT_EQ(Listed().size(), 501u);
  EXPECT_EQ(Listed()[0], u"one more");
}

TEST_F(ArchiveTest, ASealerThatRefusesLeavesNoArchiveAndNoCrash) {
  struct Refusing : archive::KeySealer {
    bool Seal(const std::string&, std::string&) override { return false; }
    bool Unseal(const std::string&, std::string&) override { return false; }
  } refusing;
  archive::OpenResult result;
  // Opening has to give back a null pointer with the reason in `result`, so callers must test the
  // pointer before using the archive.
  EXPECT_EQ(archive::Archive::Open(Options(&refusing), result), nullptr);
  EXPECT_EQ(result.state, State::FAILED);
  EXPECT_NE(result.message.find("sealed"), std::string::npos) << result.message;
}

}  // namespace
}  // namespace archivetest
