// The runner's frames: what one side encodes the other decodes as it was,
// and every frame that a broken or lying runner (or host) could send is
// refused before it is believed: unknown kinds, frames for the other side,
// lengths beyond a limit, titles and texts that a NUL would cut.
#include "host/plugin_pipe.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

std::string Header(std::uint32_t kind, std::uint32_t length) {
  std::string h;
  for (std::uint32_t v : {kind, length})
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return h;
}

std::optional<PipeHeader> Decode(const std::string& header, PipeReader reader) {
  return DecodeHeader(reinterpret_cast<const unsigned char*>(header.data()), reader);
}

std::string Payload(const std::string& frame) { return frame.substr(PIPE_HEADER_BYTES); }

TEST(PluginPipe, AFrameIsItsKindItsLengthAndItsBytes) {
  const std::string text = "select 1\r\nfrom dual";
  const std::string frame = EncodeFrame(PipeFrame::CALL, text.data(), text.size());
  ASSERT_EQ(frame.size(), PIPE_HEADER_BYTES + text.size());
  EXPECT_EQ(frame.substr(0, PIPE_HEADER_BYTES), Header(16, static_cast<std::uint32_t>(text.size())));
  const std::optional<PipeHeader> header = Decode(frame, PipeReader::RUNNER);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->kind, PipeFrame::CALL);
  EXPECT_EQ(header->length, text.size());
  EXPECT_EQ(Payload(frame), text);
}

TEST(PluginPipe, HeadersAreCheckedForTheirReaderAndTheirLimit) {
  struct Case {
    std::uint32_t kind, length;
    PipeReader reader;
    bool accepted;
  };
  const Case cases[] = {
      {2, 0, PipeReader::HOST, true},                     // an empty answer
      {2, PIPE_TEXT_LIMIT, PipeReader::HOST, true},       // the longest answer
      {2, PIPE_TEXT_LIMIT + 1, PipeReader::HOST, false},  // one byte beyond it
      {2, 0xFFFFFFFFu, PipeReader::HOST, false},          // a length that lies
      {2, 5, PipeReader::RUNNER, false},                  // an answer sent to the runner
      {3, 0, PipeReader::HOST, true},
      {3, 1, PipeReader::HOST, false},                    // null carries nothing
      {4, 4, PipeReader::HOST, true},
      {4, 8, PipeReader::HOST, false},
      {1, 12, PipeReader::HOST, true},
      {1, 12 + PIPE_TITLE_LIMIT + 1, PipeReader::HOST, false},
      {1, 12, PipeReader::RUNNER, false},
      {16, PIPE_TEXT_LIMIT, PipeReader::RUNNER, true},
      {16, PIPE_TEXT_LIMIT + 1, PipeReader::RUNNER, false},
      {16, 3, PipeReader::HOST, false},                   // a call sent to the host
      {17, 0, PipeReader::RUNNER, true},
      {17, 0, PipeReader::HOST, false},
      {0, 0, PipeReader::HOST, false},                    // kinds that do not exist
      {5, 0, PipeReader::HOST, false},
      {0x02000000u, 0, PipeReader::HOST, false},          // a kind in the wrong byte order
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.length));
    const std::optional<PipeHeader> header = Decode(Header(c.kind, c.length), c.reader);
    EXPECT_EQ(header.has_value(), c.accepted);
    if (header) {
      EXPECT_EQ(header->length, c.length);
    }
  }
}

TEST(PluginPipe, HelloComesBackAsItWasSent) {
  PluginHello plugin;
  plugin.load = PluginLoad::PLUGIN;
  plugin.unicode = true;
  plugin.title = "Oracle SQL \xE9 formatter";  // code page 1252, as GetTitle gives it
  PluginHello half;
  half.load = PluginLoad::PLUGIN;
  half.halfPair = true;
  PluginHello failed;
  failed.load = PluginLoad::NOT_LOADED;
  failed.error = 193;
  PluginHello none;
  none.load = PluginLoad::NOT_PLUGIN;
  for (const PluginHello& sent : {plugin, half, failed, none}) {
    const std::optional<PluginHello> got = DecodeHello(EncodeHello(sent));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->load, sent.load);
    EXPECT_EQ(got->error, sent.error);
    EXPECT_EQ(got->unicode, sent.unicode);
    EXPECT_EQ(got->halfPair, sent.halfPair);
    EXPECT_EQ(got->title, sent.title);
  }
  // A title longer than the limit is cut by the sender, never refused.
  PluginHello longTitle = plugin;
  longTitle.title = std::string(3 * PIPE_TITLE_LIMIT, 't');
  const std::optional<PluginHello> cut = DecodeHello(EncodeHello(longTitle));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->title.size(), PIPE_TITLE_LIMIT);
}

TEST(PluginPipe, GarbageHellosAreRefused) {
  const auto hello = [](std::uint32_t load, std::uint32_t flags, const std::string& title) {
    std::string p;
    for (std::uint32_t v : {load, 0u, flags})
      for (int i = 0; i < 4; ++i) p.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return p + title;
  };
  EXPECT_TRUE(DecodeHello(hello(0, 1, "fine")));
  const std::string garbage[] = {
      "",                                           // nothing
      hello(0, 0, "").substr(0, 11),                // one byte short
      hello(3, 0, ""),                              // an unknown status
      hello(0, 4, ""),                              // an unknown flag
      hello(0, 3, ""),                              // the whole pair and half of it
      hello(2, 1, ""),                              // no plug-in, but a road
      hello(1, 0, "title"),                         // not loaded, but a title
      hello(0, 0, std::string("ti\0tle", 6)),       // a title a NUL would cut
      hello(0, 0, std::string(PIPE_TITLE_LIMIT + 1, 'x')),
  };
  for (const std::string& payload : garbage) {
    SCOPED_TRACE(payload.size());
    EXPECT_FALSE(DecodeHello(payload));
  }
}

TEST(PluginPipe, TextsAreCheckedForTheirRoad) {
  EXPECT_TRUE(TextFitsRoad("", false));
  EXPECT_TRUE(TextFitsRoad("abc\xFF", false));
  EXPECT_FALSE(TextFitsRoad(std::string("ab\0c", 4), false));
  EXPECT_TRUE(TextFitsRoad("", true));
  EXPECT_TRUE(TextFitsRoad(std::string("a\0\0\x4e", 4), true));   // U+0061 U+4E00
  EXPECT_TRUE(TextFitsRoad(std::string("\0a", 2), true));         // U+6100: a zero byte, no zero unit
  EXPECT_FALSE(TextFitsRoad(std::string("a\0b", 3), true));        // half a unit
  EXPECT_FALSE(TextFitsRoad(std::string("a\0\0\0", 4), true));    // a NUL unit
}

TEST(PluginPipe, TooLargeCarriesALengthBeyondTheLimit) {
  EXPECT_EQ(DecodeLength(EncodeLength(PIPE_TEXT_LIMIT + 1ull)), PIPE_TEXT_LIMIT + 1u);
  EXPECT_EQ(DecodeLength(EncodeLength(1ull << 40)), 0xFFFFFFFFu);  // capped, still too large
  EXPECT_FALSE(DecodeLength(EncodeLength(PIPE_TEXT_LIMIT)));       // it would have fitted: a lie
  EXPECT_FALSE(DecodeLength("abc"));
}

}  // namespace
}  // namespace host
