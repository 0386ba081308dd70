// What the archive's tests share: a stand-in for the user's key sealing, a
// scratch folder holding the database, a clock the test moves, reading
// back every byte of every file the archive left, and damaging a page that
// opening does not read.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/archive/archive.h"
#include "host/archive/cipher_connection.h"
#include "host/archive/search_text.h"
#include "tests/support/scratch_dir.h"

namespace archivetest {

// Seals for one named user: another user's block does not open, as the
// data protection API refuses another account's.
class FakeSealer : public archive::KeySealer {
 public:
  explicit FakeSealer(std::string user) : tag_("sealed-for:" + std::move(user) + ":") {}
  bool Seal(const std::string& plain, std::string& sealed) override {
    sealed = tag_ + Scramble(plain);
    return true;
  }
  bool Unseal(const std::string& sealed, std::string& plain) override {
    if (sealed.compare(0, tag_.size(), tag_) != 0) return false;
    plain = Scramble(sealed.substr(tag_.size()));
    return true;
  }

 private:
  static std::string Scramble(std::string s) {
    for (char& c : s) c = static_cast<char>(c ^ 0x5A);
    return s;
  }
  std::string tag_;
};

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The number of a page in the middle of the items' rows, which opening does
// not read (it reads the newest and the oldest).
// (Its key is unsealed with `sealer`.)
inline int64_t MiddleItemsPage(const std::string& db, archive::KeySealer& sealer, int64_t& pageBytes) {
  std::string key, error;
  EXPECT_TRUE(sealer.Unseal(ReadBytes(std::filesystem::u8path(db).replace_extension(".key")), key));
  archive::Connection c;
  EXPECT_TRUE(archive::OpenConnection(db, key, archive::Role::READER, c, error)) << error;
  std::vector<int64_t> leaves;
  {
    archive::Statement s = archive::Prepare(
        c.get(), "SELECT pageno FROM dbstat WHERE name = 'items' AND pagetype = 'leaf' ORDER BY pageno", error);
    archive::Use u(s);
    while (u.Step() == SQLITE_ROW) leaves.push_back(u.Int(0));
  }
  archive::Statement s = archive::Prepare(c.get(), "PRAGMA page_size", error);
  archive::Use u(s);
  pageBytes = u.Step() == SQLITE_ROW ? u.Int(0) : 0;
  EXPECT_GT(leaves.size(), 10u);
  return leaves.empty() ? 0 : leaves[leaves.size() / 2];
}

// Overwrites a few bytes of that page: it no longer decrypts.
inline void DamageMiddleItemsPage(const std::string& db, archive::KeySealer& sealer) {
  int64_t pageBytes = 0;
  const int64_t page = MiddleItemsPage(db, sealer, pageBytes);
  ASSERT_GT(pageBytes, 0);
  std::fstream f(std::filesystem::u8path(db), std::ios::in | std::ios::out | std::ios::binary);
  f.seekp((page - 1) * pageBytes + 300);
  f.write("damaged!", 8);
}

inline std::string Utf16Bytes(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

class ArchiveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.Make("archive"));
    path_ = (std::filesystem::path(scratch_.path()) / "CorvellaHistory.db").u8string();
  }

  // The archive closed and the folder emptied, for the next case of a table.
  void Fresh() {
    archive_.reset();
    std::filesystem::remove_all(scratch_.path());
    std::filesystem::create_directory(scratch_.path());
  }

  archive::ArchiveOptions Options(archive::KeySealer* sealer = nullptr) {
    archive::ArchiveOptions o;
    o.path = path_;
    o.sealer = sealer ? sealer : &sealer_;
    o.limits = limits_;
    o.now = [this] { return now_.load(); };
    return o;
  }

  // Opens (again) the archive of this test, closing the one open before.
  archive::OpenResult::State Open(archive::KeySealer* sealer = nullptr) {
    archive_.reset();
    archive::OpenResult result;
    archive_ = archive::Archive::Open(Options(sealer), result);
    message_ = result.message;
    if (result.state == archive::OpenResult::State::FAILED) ADD_FAILURE() << message_;
    return result.state;
  }

  uint64_t AddText(const std::u16string& text, const std::string& program = "notepad.exe") {
    now_ += 1000;
    return archive_->Add(archive::ItemKind::TEXT, text, program);
  }

  // The texts of the list as a window shows it with its search box empty.
  std::vector<std::u16string> Listed(std::u16string_view query = {}) {
    EXPECT_TRUE(archive_->Flush());
    std::vector<std::u16string> texts;
    for (const archive::Item& item : archive_->Search(query, 1000)) texts.push_back(item.text);
    return texts;
  }

  int64_t IdOf(const std::u16string& text) {
    EXPECT_TRUE(archive_->Flush());
    for (const archive::Item& item : archive_->Search(u"", 1000))
      if (item.text == text) return item.id;
    ADD_FAILURE() << "no item " << archive::ToUtf8(text);
    return 0;
  }

  // Every file in the scratch folder whose bytes hold `marker` as UTF-8 or
  // UTF-16, in the case it was copied in or in the index's folded case.
  std::vector<std::string> FilesHolding(const std::u16string& marker) {
    const std::string needles[] = {archive::ToUtf8(marker), Utf16Bytes(marker),
                                   archive::ToUtf8(archive::FoldForSearch(marker)),
                                   Utf16Bytes(archive::FoldForSearch(marker))};
    std::vector<std::string> holding;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path())) {
      const std::string bytes = ReadBytes(entry.path());
      for (const std::string& n : needles) {
        if (bytes.find(n) != std::string::npos) {
          holding.push_back(entry.path().filename().u8string());
          break;
        }
      }
    }
    return holding;
  }

  std::vector<std::string> FolderNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
      names.push_back(entry.path().filename().u8string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testdir::ScratchDir scratch_;
  std::string path_;
  FakeSealer sealer_{"alice"};
  archive::Limits limits_;
  std::atomic<int64_t> now_{1799000000000};  // 2027-01-03
  std::unique_ptr<archive::Archive> archive_;
  std::string message_;
};

}  // namespace archivetest
