// Pictures in the archive, with their PNG bytes given directly (the archive
// has no codec): kept with their size and thumbnail across a restart, the
// same picture again one item moved up, found by "image" and their program,
// counted in the limits, gone for good with delete and clear, and carried
// through export and import.
#include <sstream>

#include "host/archive/history_jsonl.h"
#include "host/archive/image_rows.h"
#include "tests/host/archive_fixture.h"

namespace archivetest {
namespace {

using archive::Image;
using archive::Item;
using archive::ItemKind;
using State = archive::OpenResult::State;

// Bytes that start as a PNG of the given size does, then `fill` up to `size`
// bytes: the archive reads no further than the header.
std::string PngLike(uint32_t w, uint32_t h, const std::string& fill, std::size_t size) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h})
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  png += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
  while (png.size() < size) png += fill;
  png.resize(size);
  return png;
}

// A picture of its own: `n` makes its digest and bytes differ from others'.
Image Picture(int n, std::size_t size = 4000, uint32_t w = 640, uint32_t h = 480) {
  Image image;
  image.width = w, image.height = h;
  char digest[33];
  std::snprintf(digest, sizeof digest, "%08x%08x%08x%08x", 0xabc00000u + n, 0x5eed0000u + n, 7u * n, 11u);
  image.digest = digest;
  image.png = PngLike(w, h, "ZqPixelMarker" + std::to_string(n) + ";", size);
  image.thumbnail = PngLike(96, 72, "ZqThumbMarker" + std::to_string(n) + ";", 600);
  return image;
}

class ArchiveImageTest : public ArchiveTest {
 protected:
  uint64_t AddPicture(const Image& image, const std::string& program = "mspaint.exe") {
    now_ += 1000;
    return archive_->AddImage(image, program);
  }

  // Each listed item as "text" or "image <digest's first digits>".
  std::vector<std::string> Shown(std::u16string_view query = {}) {
    EXPECT_TRUE(archive_->Flush());
    std::vector<std::string> shown;
    for (const Item& item : archive_->Search(query, 1000))
      shown.push_back(item.kind == ItemKind::IMAGE ? "image " + item.image.digest.substr(0, 8)
                                                   : archive::ToUtf8(item.text));
    return shown;
  }

  std::vector<std::string> FilesHoldingBytes(const std::string& needle) {
    std::vector<std::string> holding;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
      if (ReadBytes(entry.path()).find(needle) != std::string::npos)
        holding.push_back(entry.path().filename().u8string());
    return holding;
  }
};

TEST_F(ArchiveImageTest, KeptWithItsSizeAndThumbnailAcrossARestart) {
  ASSERT_EQ(Open(), State::CREATED);
  AddText(u"a text before");
  const Image picture = Picture(1, 300000, 3840, 2160);
  AddPicture(picture);
  ASSERT_TRUE(archive_->Flush());
  Open();
  const std::vector<Item> items = archive_->Search(u"");
  ASSERT_EQ(items.size(), 2u);
  const Item& item = items[0];
  EXPECT_EQ(item.kind, ItemKind::IMAGE);
  EXPECT_TRUE(item.text.empty());
  EXPECT_EQ(item.program, "mspaint.exe");
  EXPECT_EQ(item.image.width, 3840u);
  EXPECT_EQ(item.image.height, 2160u);
  EXPECT_EQ(item.image.digest, picture.digest);
  EXPECT_EQ(item.image.thumbnail, picture.thumbnail);
  EXPECT_TRUE(item.image.png.empty()) << "a list carries no whole picture";
  Image whole;
  ASSERT_TRUE(archive_->ReadImage(item.id, whole));
  EXPECT_EQ(whole.png, picture.png);
  EXPECT_EQ(whole.thumbnail, picture.thumbnail);
  EXPECT_EQ(whole.width, 3840u);
  EXPECT_FALSE(archive_->ReadImage(items[1].id, whole)) << "a text has no picture";
  EXPECT_FALSE(archive_->ReadImage(item.id + 100, whole));
  // A picture without its PNG or its digest is nothing to keep.
  Image half = Picture(2);
  half.png.clear();
  AddPicture(half);
  half = Picture(3);
  half.digest.clear();
  AddPicture(half);
  EXPECT_EQ(Shown().size(), 2u);
  // Counted for ArchiveMaxMB: each item's body and program, the PNG and thumbnail.
  EXPECT_EQ(archive_->StoredBytes(),
            int64_t(13 + 11) + int64_t(archive::ImageBody(picture).size() + 11 + 300000 + 600));
  EXPECT_EQ(archive_->IntegrityCheck(), "ok");
}

TEST_F(ArchiveImageTest, TheSamePictureAgainIsOneItemMovedUp) {
  ASSERT_EQ(Open(), State::CREATED);
  AddPicture(Picture(1));
  AddPicture(Picture(2));
  AddText(u"text");
  archive_->SetPinned(IdOf(u"text") - 2, true);  // the first picture
  Image again = Picture(1);
  again.png = PngLike(640, 480, "ZqOtherEncoding;", 5000);  // the same pixels, other bytes
  AddPicture(again, "browser.exe");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"image abc00001", "text", "image abc00002"}));
  const Item top = archive_->Search(u"")[0];
  EXPECT_TRUE(top.pinned) << "its pin kept";
  EXPECT_EQ(top.program, "browser.exe");
  Image whole;
  ASSERT_TRUE(archive_->ReadImage(top.id, whole));
  EXPECT_EQ(whole.png, again.png) << "the newer copy's PNG";
  EXPECT_EQ(archive_->Count(), 3);
  // The old row's bytes are not counted twice.
  const Image two = Picture(2);
  EXPECT_EQ(archive_->StoredBytes(), int64_t(4 + 11) + int64_t(archive::ImageBody(two).size() + 11 + 4000 + 600) +
                                         int64_t(archive::ImageBody(again).size() + 11 + 5000 + 600));
}

TEST_F(ArchiveImageTest, FoundByImageAndByItsProgram) {
  ASSERT_EQ(Open(), State::CREATED);
  AddPicture(Picture(1), "mspaint.exe");
  AddText(u"an image of a cat", "notepad.exe");
  AddPicture(Picture(2), "firefox.exe");
  AddText(u"mspaint is a program", "notepad.exe");
  struct Case {
    const char16_t* query;
    std::vector<std::string> shown;
  } cases[] = {
      {u"image", {"image abc00002", "an image of a cat", "image abc00001"}},
      {u"IMAGE paint", {"image abc00001"}},
      {u"mspaint", {"mspaint is a program", "image abc00001"}},
      {u"firefox", {"image abc00002"}},
      {u"fire", {"image abc00002"}},
      {u"im", {"image abc00002", "an image of a cat", "image abc00001"}},  // short: read item by item
      {u"ms", {"mspaint is a program", "image abc00001"}},
      {u"cat", {"an image of a cat"}},
      {u"abc00001", {}},  // the digest is no text of the picture
      {u"640", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(archive::ToUtf8(c.query));
    EXPECT_EQ(Shown(c.query), c.shown);
  }
  // The list's items carry the thumbnail, also from a short query's scan.
  archive::Archive::Scan scan = archive_->BeginScan(u"ms");
  std::vector<Item> found;
  while (scan.Step(found, 1)) {
  }
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].image.thumbnail, Picture(1).thumbnail);
}

TEST_F(ArchiveImageTest, LimitsCountPicturesAndSparePinnedOnes) {
  limits_ = archive::Limits{0, 1, 0};
  ASSERT_EQ(Open(), State::CREATED);
  // 300 KB each: 1 MiB holds three.
  for (int n = 1; n <= 5; ++n) AddPicture(Picture(n, 300 * 1024));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"image abc00005", "image abc00004", "image abc00003"}));
  EXPECT_LE(archive_->StoredBytes(), 1024 * 1024);
  archive_->SetPinned(archive_->Search(u"")[2].id, true);
  for (int n = 6; n <= 8; ++n) AddPicture(Picture(n, 300 * 1024));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"image abc00003", "image abc00008", "image abc00007"}));

  archive_->SetLimits(archive::Limits{2, 0, 0});
  AddText(u"a text");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"image abc00003", "a text"}));
  EXPECT_EQ(archive_->StoredBytes(),
            int64_t(6 + 11) + int64_t(archive::ImageBody(Picture(3)).size() + 11 + 300 * 1024 + 600));
  EXPECT_EQ(archive_->IntegrityCheck(), "ok");
}

TEST_F(ArchiveImageTest, DeleteAndClearLeaveNoPictureByteInAnyFile) {
  ASSERT_EQ(Open(), State::CREATED);
  for (int n = 1; n <= 3; ++n) AddPicture(Picture(n, 200000));
  AddText(u"a text");
  ASSERT_TRUE(archive_->Flush());
  for (const char* marker : {"ZqPixelMarker", "ZqThumbMarker", "IHDR"})
    EXPECT_EQ(FilesHoldingBytes(marker), std::vector<std::string>()) << marker;

  const std::vector<Item> items = archive_->Search(u"image");
  archive_->Delete(items[0].id);
  ASSERT_TRUE(archive_->Flush());
  Image gone;
  EXPECT_FALSE(archive_->ReadImage(items[0].id, gone));
  EXPECT_EQ(Shown(), (std::vector<std::string>{"a text", "image abc00002", "image abc00001"}));
  EXPECT_EQ(archive_->StoredBytes(),
            int64_t(6 + 11) + 2 * int64_t(archive::ImageBody(Picture(1)).size() + 11 + 200000 + 600));
  Open();
  ASSERT_TRUE(archive_->Clear());
  EXPECT_EQ(archive_->Count(), 0);
  EXPECT_EQ(archive_->StoredBytes(), 0);
  EXPECT_FALSE(archive_->ReadImage(items[1].id, gone));
  archive_.reset();
  for (const char* marker : {"ZqPixelMarker", "ZqThumbMarker", "IHDR"})
    EXPECT_EQ(FilesHoldingBytes(marker), std::vector<std::string>()) << marker;
  // Cleared means small again: no page of the pictures is left in the file.
  EXPECT_LT(std::filesystem::file_size(path_), 100000u);
}

TEST_F(ArchiveImageTest, ExportAndImportCarryThePictures) {
  ASSERT_EQ(Open(), State::CREATED);
  AddPicture(Picture(1, 70000, 3, 2));
  AddText(u"between");
  AddPicture(Picture(2, 1234), "firefox.exe");
  archive_->SetPinned(IdOf(u"between") + 1, true);
  ASSERT_TRUE(archive_->Flush());
  std::ostringstream out;
  ASSERT_TRUE(archive_->Export(out));
  const std::string lines = out.str();
  const std::string first = lines.substr(0, lines.find('\n'));
  EXPECT_EQ(first.rfind("{\"image\":\"iVBORw0KGgo", 0), 0u) << first.substr(0, 80);
  EXPECT_NE(first.find(",\"width\":640,\"height\":480,\"digest\":\"" + Picture(2).digest +
                       "\",\"thumbnail\":\"iVBORw0KGgo"),
            std::string::npos);
  EXPECT_NE(first.find("\"program\":\"firefox.exe\",\"pinned\":true}"), std::string::npos);
  std::ostringstream matches;
  ASSERT_TRUE(archive_->Export(matches, u"image firefox"));
  EXPECT_EQ(matches.str(), first + "\n");

  // Into another archive (which has the first picture already, newer): the
  // second comes in whole, the first merges; the items are put in time order.
  Fresh();
  ASSERT_EQ(Open(), State::CREATED);
  now_ += 100000;
  AddPicture(Picture(1, 70000, 3, 2));
  std::istringstream in(lines);
  const archive::ImportResult result = archive_->Import(in);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(result.added, 2);
  EXPECT_EQ(result.merged, 1);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"image abc00002", "image abc00001", "between"})) << "pinned first";
  EXPECT_EQ(Shown(u"e"), (std::vector<std::string>{"image abc00001", "image abc00002", "between"}));
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    const Image want = n == 1 ? Picture(1, 70000, 3, 2) : Picture(2, 1234);
    const std::vector<Item> found = archive_->Search(n == 1 ? u"mspaint" : u"firefox");
    ASSERT_EQ(found.size(), 1u);
    Image whole;
    ASSERT_TRUE(archive_->ReadImage(found[0].id, whole)) << "the picture went with its item when renumbered";
    EXPECT_EQ(whole.png, want.png);
    EXPECT_EQ(whole.thumbnail, want.thumbnail);
    EXPECT_EQ(whole.width, want.width);
    EXPECT_EQ(whole.height, want.height);
    EXPECT_EQ(found[0].image.digest, want.digest);
  }
  EXPECT_TRUE(archive_->Search(u"firefox")[0].pinned);
  std::istringstream again(lines);
  EXPECT_EQ(archive_->Import(again).added, 0);
  EXPECT_EQ(archive_->Count(), 3);
  EXPECT_EQ(archive_->IntegrityCheck(), "ok");
}

TEST(HistoryJsonl, MalformedPictureLinesSayWhatIsWrong) {
  Item item;
  item.kind = ItemKind::IMAGE;
  item.image = Picture(7, 100, 5, 4);
  item.copiedMs = 1799000000000;
  const std::string good = archive::ItemToJsonLine(item);
  Item back;
  std::string why;
  ASSERT_TRUE(archive::ItemFromJsonLine(good, back, why)) << why;
  EXPECT_EQ(back.kind, ItemKind::IMAGE);
  EXPECT_EQ(back.image.png, item.image.png);
  EXPECT_EQ(back.image.thumbnail, item.image.thumbnail);
  EXPECT_EQ(back.image.digest, item.image.digest);
  EXPECT_EQ(back.image.width, 5u);
  EXPECT_EQ(back.image.height, 4u);

  auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string line = good;
    const std::size_t at = line.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? line : line.replace(at, from.size(), to);
  };
  const std::string b64png = good.substr(10, good.find('"', 10) - 10);
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"not base64", replaced(b64png, "!!" + b64png.substr(2))},
      {"base64 cut short", replaced(b64png, b64png.substr(0, b64png.size() - 1))},
      {"padding inside", replaced(b64png, "iV==" + b64png.substr(4))},
      {"no PNG", replaced(b64png, "aGVsbG8gd29ybGQh")},
      {"a width that is not the PNG's", replaced("\"width\":5", "\"width\":6")},
      {"a height that is no number", replaced("\"height\":4", "\"height\":\"4\"")},
      {"no width", replaced("\"width\":5,", "")},
      {"no digest", replaced(",\"digest\":\"" + item.image.digest + "\"", "")},
      {"a digest too short", replaced(item.image.digest, item.image.digest.substr(1))},
      {"a digest in capitals", replaced(item.image.digest, "ABC" + item.image.digest.substr(3))},
      {"no thumbnail", good.substr(0, good.find(",\"thumbnail\"")) + good.substr(good.find(",\"time\""))},
      {"a thumbnail too large", [&] {
         Item big = item;
         big.image.thumbnail = PngLike(200, 10, "x", 40);
         return archive::ItemToJsonLine(big);
       }()},
      {"text and image", replaced("{\"image\"", "{\"text\":\"a\",\"image\"")},
      {"a digest on a text",
       "{\"text\":\"a\",\"digest\":\"" + item.image.digest + "\",\"time\":\"2027-01-03T18:13:20.000Z\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(archive::ItemFromJsonLine(c.line, back, why));
    EXPECT_FALSE(why.empty());
  }
}

}  // namespace
}  // namespace archivetest
