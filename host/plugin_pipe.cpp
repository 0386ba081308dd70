// The runner's frames and their checks; see plugin_pipe.h.
#include "host/plugin_pipe.h"

namespace host {
namespace {

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetU32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t GetU32(const std::string& s, std::size_t at) {
  return GetU32(reinterpret_cast<const unsigned char*>(s.data()) + at);
}

constexpr std::size_t HELLO_FIXED_BYTES = 12;  // status, error, flags
constexpr std::uint32_t FLAG_UNICODE = 1, FLAG_HALF_PAIR = 2;

}  // namespace

std::optional<PipeHeader> DecodeHeader(const unsigned char* bytes, PipeReader reader) {
  struct Rule {
    PipeFrame kind;
    PipeReader reader;
    std::uint32_t limit;
  };
  static constexpr Rule RULES[] = {
      {PipeFrame::HELLO, PipeReader::HOST, static_cast<std::uint32_t>(HELLO_FIXED_BYTES) + PIPE_TITLE_LIMIT},
      {PipeFrame::ANSWER, PipeReader::HOST, PIPE_TEXT_LIMIT},
      {PipeFrame::NO_ANSWER, PipeReader::HOST, 0},
      {PipeFrame::TOO_LARGE, PipeReader::HOST, 4},
      {PipeFrame::CALL, PipeReader::RUNNER, PIPE_TEXT_LIMIT},
      {PipeFrame::QUIT, PipeReader::RUNNER, 0},
  };
  const std::uint32_t kind = GetU32(bytes), length = GetU32(bytes + 4);
  for (const Rule& rule : RULES)
    if (static_cast<std::uint32_t>(rule.kind) == kind)
      return rule.reader == reader && length <= rule.limit ? std::optional<PipeHeader>(PipeHeader{rule.kind, length})
                                                           : std::nullopt;
  return std::nullopt;
}

std::string EncodeFrame(PipeFrame kind, const void* payload, std::size_t bytes) {
  std::string frame;
  frame.reserve(PIPE_HEADER_BYTES + bytes);
  PutU32(frame, static_cast<std::uint32_t>(kind));
  PutU32(frame, static_cast<std::uint32_t>(bytes));
  if (bytes) frame.append(static_cast<const char*>(payload), bytes);
  return frame;
}

std::string EncodeHello(const PluginHello& hello) {
  std::string payload;
  PutU32(payload, static_cast<std::uint32_t>(hello.load));
  PutU32(payload, hello.error);
  PutU32(payload, (hello.unicode ? FLAG_UNICODE : 0) | (hello.halfPair ? FLAG_HALF_PAIR : 0));
  payload += hello.title.substr(0, PIPE_TITLE_LIMIT);
  return payload;
}

std::optional<PluginHello> DecodeHello(const std::string& payload) {
  if (payload.size() < HELLO_FIXED_BYTES || payload.size() > HELLO_FIXED_BYTES + PIPE_TITLE_LIMIT) return std::nullopt;
  PluginHello hello;
  const std::uint32_t load = GetU32(payload, 0), flags = GetU32(payload, 8);
  if (load > static_cast<std::uint32_t>(PluginLoad::NOT_PLUGIN)) return std::nullopt;
  if (flags & ~(FLAG_UNICODE | FLAG_HALF_PAIR)) return std::nullopt;
  hello.load = static_cast<PluginLoad>(load);
  hello.error = GetU32(payload, 4);
  hello.unicode = (flags & FLAG_UNICODE) != 0;
  hello.halfPair = (flags & FLAG_HALF_PAIR) != 0;
  // The whole pair and half of it at once cannot both be true; a file that
  // is no plug-in has neither road.
  if (hello.unicode && hello.halfPair) return std::nullopt;
  if (hello.load != PluginLoad::PLUGIN && (hello.unicode || hello.halfPair || payload.size() > HELLO_FIXED_BYTES))
    return std::nullopt;
  hello.title = payload.substr(HELLO_FIXED_BYTES);
  if (hello.title.find('\0') != std::string::npos) return std::nullopt;
  return hello;
}

bool TextFitsRoad(const std::string& payload, bool unicode) {
  if (!unicode) return payload.find('\0') == std::string::npos;
  if (payload.size() % 2) return false;
  for (std::size_t i = 0; i < payload.size(); i += 2)
    if (payload[i] == '\0' && payload[i + 1] == '\0') return false;
  return true;
}

std::string EncodeLength(std::uint64_t bytes) {
  std::string payload;
  PutU32(payload, bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(bytes));
  return payload;
}

std::optional<std::uint32_t> DecodeLength(const std::string& payload) {
  if (payload.size() != 4) return std::nullopt;
  const std::uint32_t bytes = GetU32(payload, 0);
  // A plug-in's answer too large to send is larger than the limit, or it is a lie.
  if (bytes <= PIPE_TEXT_LIMIT) return std::nullopt;
  return bytes;
}

}  // namespace host
