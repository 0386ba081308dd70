// A kept picture pasted through the shipped library into another process:
// the CF_DIB it reads is the picture pixel for pixel (with its alpha), its
// "PNG" the kept one byte for byte, and the user's clipboard comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/archive/dib.h"
#include "host/win32/history_key_sealer.h"
#include "host/win32/image_codec.h"
#include "host/win32/picture_paste.h"
#include "tests/support/clipboard_peer.h"
#include "tests/support/dib_blocks.h"
#include "tests/support/hook_suite.h"
#include "tests/support/scratch_dir.h"

namespace host {
namespace {

using archive::Pixels;
using wintest::HookApi;

// The fixture takes this object as a template argument, so it has to be a namespace-scope object
// and not a local or a member. The tests call the library through this same instance.
HookApi api;

// Binary mode matters: text mode on Windows would turn CR LF into LF and stop at a 0x1A byte, and
// the PNG comparison would fail. A file that does not open gives an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The marker text for a clipboard held by someone else can't equal the expected text, so a caller
// that polls simply asks again. No Unicode text on the clipboard gives an empty string.
std::wstring ClipboardText(HWND window) {
  std::wstring text;
  if (!OpenClipboard(window)) return L"<not opened>";
  if (HGLOBAL block = GetClipboardData(CF_UNICODETEXT)) {
    // The clipboard owns the block, so the text is copied out while it is locked and before the
    // clipboard is closed.
    if (const auto* p = static_cast<const wchar_t*>(GlobalLock(block))) text = p;
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

bool PutText(HWND window, const std::wstring& text) {
  if (!OpenClipboard(window)) return false;
  EmptyClipboard();
  // SetClipboardData wants a movable block, and the extra unit holds the terminating NUL. Once the
  // call succeeds the system owns the block, so it is not freed here.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  const bool put = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  CloseClipboard();
  return put;
}

class PicturePasteTest : public wintest::AttachedHookTest<api> {
 protected:
  void Attached() override {
    api.SetClipboardRestore(true);
    ASSERT_TRUE(scratch_.Make("paste"));
    archive::ArchiveOptions options;
    options.path = (std::filesystem::path(scratch_.path()) / "CorvellaHistory.db").u8string();
    options.sealer = &sealer_;
    archive::OpenResult result;
    archive_ = archive::Archive::Open(options, result);
    ASSERT_NE(archive_, nullptr) << result.message;
  }

  // Members are destroyed in reverse order: the archive goes first, while the sealer it was given
  // by address still lives, and the COM apartment outlasts the codec.
  ComApartment com_;
  PngCodec codec_;
  testdir::ScratchDir scratch_;
  HistoryKeySealer sealer_;
  std::unique_ptr<archive::Archive> archive_;
};

TEST_F(PicturePasteTest, PastedIntoAnotherProcessPixelForPixelAndTheClipboardComesBack) {
  for (const bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "32 bits with alpha" : "24 bits");
    // The two rounds differ in size as well as in alpha, so the first round's picture can't pass
    // for the second's.
    const Pixels picture = dibblock::Picture(alpha ? 321 : 240, alpha ? 123 : 97, alpha);
    archive::Image image;
    std::string why;
    ASSERT_TRUE(ImageFromPixels(codec_, picture, std::string(), image, why)) << why;
    // Copied now, because the image is moved into the archive on the next line.
    const std::string keptPng = image.png;
    archive_->AddImage(std::move(image), "mspaint.exe");
    ASSERT_TRUE(archive_->Flush());
    PicturePaste paste;
    ASSERT_TRUE(PicturePasteOf(codec_, *archive_, archive_->Search(u"", 1)[0].id, paste, why)) << why;

    ASSERT_TRUE(PutText(host.window(), L"the user's own text"));
    const std::string out = (std::filesystem::path(scratch_.path()) / (alpha ? "alpha" : "opaque")).string();
    wintest::ClipboardPeer target("paste \"" + out + "\"", "image_peer.exe");
    ASSERT_TRUE(target.started());
    HWND window = nullptr;
    // Class and title alone could match another peer's window, so the window's process must also
    // be the one just started.
    ASSERT_TRUE(wintest::PumpUntil([&] {
      window = FindWindowW(L"CorvellaImagePeer", L"image_peer");
      DWORD owner = 0;
      if (window) GetWindowThreadProcessId(window, &owner);
      return window && owner == target.id();
    }, 10000));
    SetForegroundWindow(window);
    // PasteBlocks is given no target window, so the peer must be in front and have set its user
    // data to 1 before the paste is sent.
    ASSERT_TRUE(wintest::PumpUntil(
        [&] { return GetForegroundWindow() == window && GetWindowLongPtrW(window, GWLP_USERDATA) == 1; }));

    const std::vector<HookClipBlock> blocks = paste.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    ASSERT_TRUE(api.PasteBlocks(blocks.data(), static_cast<int>(blocks.size())));
    // The picture files are read only after the .done file appears, so a half-written one is not
    // compared.
    ASSERT_TRUE(wintest::PumpUntil([&] { return std::filesystem::exists(out + ".done"); }, 10000));
    Pixels pasted;
    ASSERT_EQ(archive::ReadDib(FileBytes(out + ".dib"), 32u << 20, pasted, why), archive::ImageVerdict::OK) << why;
    EXPECT_EQ(pasted.width, picture.width);
    EXPECT_EQ(pasted.height, picture.height);
    EXPECT_EQ(pasted.hasAlpha, alpha);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing the pixel buffers.
    EXPECT_TRUE(pasted.bgra == picture.bgra) << "the pasted pixels differ";
    EXPECT_EQ(FileBytes(out + ".png"), keptPng);
    // The user's clipboard, given back once the paste was taken.
    EXPECT_TRUE(wintest::PumpUntil([&] { return ClipboardText(host.window()) == L"the user's own text"; }, 5000))
        << "the clipboard was not given back";
  }
}

TEST_F(PicturePasteTest, AnItemThatIsNoPictureHasNoPaste) {
  archive_->Add(archive::ItemKind::TEXT, u"a text", "notepad.exe");
  ASSERT_TRUE(archive_->Flush());
  PicturePaste paste;
  std::string why;
  EXPECT_FALSE(PicturePasteOf(codec_, *archive_, archive_->Search(u"", 1)[0].id, paste, why));
  EXPECT_EQ(why, "the picture is no longer in the history");
  // An id that was not handed out here is refused as well, and after both refusals the paste still
  // holds no DIB.
  EXPECT_FALSE(PicturePasteOf(codec_, *archive_, 12345, paste, why));
  EXPECT_TRUE(paste.dib.empty());
}

}  // namespace
}  // namespace host
