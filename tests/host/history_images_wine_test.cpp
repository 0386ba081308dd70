// Pictures in the host's history on the real platform: copied by another
// process (image_peer.exe) as a 24-bit and a 32-bit bitmap with alpha, a
// CF_BITMAP alone and a PNG alone, each kept by the running host with its
// program, there after a restart pixel for pixel with its thumbnail; never
// kept from an excluded program or while paused, nor beside a text (the text
// is what was copied); one past ArchiveMaxImageMB
// and a lying bitmap said in the log, the host going on.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/archive/archive.h"
#include "host/archive/dib.h"
#include "host/win32/host_app.h"
#include "host/win32/image_codec.h"
#include "host/win32/startup.h"
#include "tests/support/clipboard_peer.h"
#include "tests/support/dib_blocks.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/wine_desktop.h"

namespace {

using namespace wintest;
using archive::Pixels;

const std::string BIN = host::ProgramFolder();

std::string BitmapBlock(const Pixels& p, uint16_t bits) {
  dibblock::Layout s;
  s.width = static_cast<int32_t>(p.width), s.height = static_cast<int32_t>(p.height), s.bits = bits;
  return dibblock::Make(s, dibblock::Values(p, bits));
}

class HistoryImages : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.Make("corvella-images")); }
  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : app.log()) printf("  host log: %s\n", line.c_str());
    peer.reset();
    app.Stop();
  }

  host::HostApp::Config Config() const {
    host::HostApp::Config config;
    config.hookPath = BIN + "CorvellaHook.dll";
    config.pluginFolder = dir.path();
    config.quitOnClose = false;
    config.settings.hidden = true;
    config.historyPath = dir.path() + "\\" + host::HISTORY_FILE_NAME;
    return config;
  }
  bool Start(const host::HostApp::Config& config) {
    return app.Start(config) && PumpUntil([this] { return !app.history().opening(); }, 10000) &&
           app.archive() != nullptr;
  }

  // Another process puts `bytes` on the clipboard as `formats`; true once
  // the host's feed has looked at the change and its keeper is done with it.
  bool Copied(const std::string& formats, const std::string& bytes) {
    const std::string file = dir.path() + "\\picture.bin";
    std::ofstream(file, std::ios::binary) << bytes;
    const uint32_t looked = app.feed().looked();
    peer.reset();
    peer = std::make_unique<ClipboardPeer>("put " + formats + " \"" + file + "\"", "image_peer.exe");
    if (!peer->started() || !PumpUntil([&] { return app.feed().looked() > looked; }, 10000)) return false;
    app.feed().images().Drain();
    return app.archive()->Flush();
  }

  std::vector<archive::Item> Pictures() { return app.archive()->Search(u"image", 100); }

  Pixels Decoded(const archive::Item& item, archive::Image& image) {
    Pixels pixels;
    std::string why;
    EXPECT_TRUE(app.archive()->ReadImage(item.id, image));
    EXPECT_EQ(codec.Decode(image.png, 64u << 20, pixels, why), archive::ImageVerdict::OK) << why;
    return pixels;
  }

  bool Logged(const std::string& start) {
    return PumpUntil([&] {
      for (const std::string& line : app.log())
        if (line.rfind(start, 0) == 0) return true;
      return false;
    });
  }

  host::ComApartment com;
  host::PngCodec codec;
  testdir::ScratchDir dir;
  host::HostApp app;
  std::unique_ptr<ClipboardPeer> peer;
};

TEST_F(HistoryImages, CopiedFromAnotherProcessKeptAndThereAfterARestart) {
  ASSERT_TRUE(Start(Config()));
  const Pixels opaque = dibblock::Picture(301, 97, false), alpha = dibblock::Picture(128, 75, true),
               bitmap = dibblock::Picture(64, 40, false), fromPng = dibblock::Picture(90, 91, true);
  std::string png, why;
  ASSERT_TRUE(codec.Encode(fromPng, png, why)) << why;
  ASSERT_TRUE(Copied("CF_DIB", BitmapBlock(opaque, 24)));
  ASSERT_TRUE(Copied("CF_DIB", BitmapBlock(alpha, 32)));
  ASSERT_TRUE(Copied("CF_BITMAP", BitmapBlock(bitmap, 24)));
  ASSERT_TRUE(Copied("PNG", png));
  EXPECT_EQ(app.feed().images().kept(), 4u);

  app.Stop();
  ASSERT_TRUE(Start(Config()));
  const std::vector<archive::Item> items = Pictures();
  ASSERT_EQ(items.size(), 4u);
  const Pixels* expected[] = {&fromPng, &bitmap, &alpha, &opaque};  // newest first
  for (std::size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].kind, archive::ItemKind::IMAGE);
    EXPECT_EQ(items[i].program, "image_peer.exe");
    EXPECT_FALSE(items[i].image.thumbnail.empty());
    archive::Image image;
    const Pixels back = Decoded(items[i], image);
    EXPECT_EQ(back.width, expected[i]->width);
    EXPECT_EQ(back.hasAlpha, expected[i]->hasAlpha);
    EXPECT_TRUE(back.bgra == expected[i]->bgra) << "the pixels differ";
  }
  archive::Image kept;
  Decoded(items[0], kept);
  EXPECT_EQ(kept.png, png) << "a PNG kept byte for byte";
  EXPECT_EQ(app.archive()->IntegrityCheck(), "ok");
}

TEST_F(HistoryImages, NeverFromAnExcludedProgramNorWhilePaused) {
  host::HostApp::Config config = Config();
  config.settings.archiveExclude = {"image_peer.exe"};
  ASSERT_TRUE(Start(config));
  ASSERT_TRUE(Copied("CF_DIB", BitmapBlock(dibblock::Picture(20, 20, false), 24)));
  EXPECT_TRUE(Pictures().empty());
  app.Stop();

  ASSERT_TRUE(Start(Config()));
  SendMessageW(app.window(), WM_COMMAND, host::IDM_PAUSE_HISTORY, 0);
  ASSERT_TRUE(app.feed().paused());
  const uint32_t before = app.feed().looked();
  peer = std::make_unique<ClipboardPeer>("put CF_DIB \"" + dir.path() + "\\none\"", "image_peer.exe");
  PumpFor(500);
  EXPECT_EQ(app.feed().looked(), before);
  EXPECT_TRUE(Pictures().empty());
}

TEST_F(HistoryImages, APictureCopiedWithATextIsKeptAsTheTextAlone) {
  ASSERT_TRUE(Start(Config()));
  // A bitmap's header read as UTF-16 starts "(" (its size, 40) and ends there.
  ASSERT_TRUE(Copied("CF_DIB,CF_UNICODETEXT", BitmapBlock(dibblock::Picture(40, 30, false), 24)));
  EXPECT_TRUE(Pictures().empty());
  EXPECT_EQ(app.feed().images().kept(), 0u);
  const std::vector<archive::Item> texts = app.archive()->Search(u"", 10);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].kind, archive::ItemKind::TEXT);
  EXPECT_EQ(texts[0].text, u"(");
  ASSERT_TRUE(Copied("CF_DIB", BitmapBlock(dibblock::Picture(40, 30, false), 24)));
  EXPECT_EQ(Pictures().size(), 1u) << "the same bitmap alone is a picture";
}

TEST_F(HistoryImages, PastTheLimitOrBrokenOnlyLoggedAndTheHostGoesOn) {
  host::HostApp::Config config = Config();
  config.settings.archiveMaxImageMB = 1;
  ASSERT_TRUE(Start(config));
  ASSERT_TRUE(Copied("CF_DIB", BitmapBlock(dibblock::Picture(600, 600, true), 32)));
  EXPECT_TRUE(Logged("Image not kept: the picture of 600 x 600 pixels is larger than 1 MB"));
  std::string lying = BitmapBlock(dibblock::Picture(50, 40, false), 24);
  lying[8] = static_cast<char>(200);
  ASSERT_TRUE(Copied("CF_DIB", lying));
  EXPECT_TRUE(Logged("Image not kept: the bitmap"));
  EXPECT_TRUE(Pictures().empty());
  ASSERT_TRUE(Copied("CF_DIB", BitmapBlock(dibblock::Picture(30, 30, false), 24)));
  EXPECT_EQ(Pictures().size(), 1u);
}

}  // namespace
