// The frames that the host and its plug-in runner exchange over the
// runner's standard input and output: every frame is a kind and a length
// (each four bytes, little-endian) and that many bytes. The runner says
// hello once, after it has loaded the plug-in and read its title; the host
// then sends one call at a time and reads one answer to each. Texts go on
// the plug-in's own road: 8-bit bytes in the ANSI code page, or UTF-16LE
// for a plug-in with the Unicode pair, without the terminating NUL.
//
// What comes out of the runner is as trustworthy as the plug-in inside it:
// every frame is checked here before the host believes it, and a frame that
// fails a check is garbage, after which the stream is not read again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

enum class PipeFrame : std::uint32_t {
  // runner -> host
  HELLO = 1,        // the plug-in's status, its roads and its title
  ANSWER = 2,       // the text ProcessBuffer (ProcessBufferW) answered
  NO_ANSWER = 3,    // it answered null
  TOO_LARGE = 4,    // its answer is longer than PIPE_TEXT_LIMIT; four bytes: the length in bytes, capped
  // host -> runner
  CALL = 16,        // run the plug-in on this text
  QUIT = 17,        // unload the plug-in and end
};

constexpr std::size_t PIPE_HEADER_BYTES = 8;
// The longest text either way, in bytes: a text the host takes from the
// clipboard and hands back to it, well beyond what anyone selects and pastes
// by hand, and small enough that a copy of it never strains a 32-bit host.
constexpr std::uint32_t PIPE_TEXT_LIMIT = 64u << 20;
// The longest title a runner passes on: the host shows at most a line of it.
constexpr std::uint32_t PIPE_TITLE_LIMIT = 1024;

struct PipeHeader {
  PipeFrame kind;
  std::uint32_t length;
};

// Which side reads: each accepts only the frames the other side sends.
enum class PipeReader { HOST, RUNNER };

// The header in `bytes` (PIPE_HEADER_BYTES of them), or nullopt when it is
// garbage for `reader`: a kind that side never gets, or a length beyond that
// kind's limit.
std::optional<PipeHeader> DecodeHeader(const unsigned char* bytes, PipeReader reader);

// A whole frame: its header and `payload`.
std::string EncodeFrame(PipeFrame kind, const void* payload, std::size_t bytes);

// What the runner found in the plug-in's file.
enum class PluginLoad : std::uint32_t {
  PLUGIN = 0,      // a plug-in, ready for calls
  NOT_LOADED = 1,  // the system could not load it (`error` says why)
  NOT_PLUGIN = 2,  // no GetTitle, ProcessBuffer and FreeBuffer
};

struct PluginHello {
  PluginLoad load = PluginLoad::NOT_LOADED;
  std::uint32_t error = 0;   // the system's error code for NOT_LOADED
  bool unicode = false;      // it has the whole Unicode pair; every call takes UTF-16
  bool halfPair = false;     // it exports one of ProcessBufferW and FreeBufferW only
  std::string title;         // GetTitle's text as it gave it (ANSI code page), empty for null
};

std::string EncodeHello(const PluginHello& hello);
// The hello in `payload`, or nullopt when it is garbage: too short, an
// unknown status, both roads claimed with half the pair, a NUL in the title.
std::optional<PluginHello> DecodeHello(const std::string& payload);

// An answer's or a call's text, checked for its road: no NUL inside (the
// contract's texts end at their NUL), and whole UTF-16 units on the Unicode
// road. False for garbage.
bool TextFitsRoad(const std::string& payload, bool unicode);

// TOO_LARGE's payload: the length the plug-in answered, in bytes.
std::string EncodeLength(std::uint64_t bytes);
std::optional<std::uint32_t> DecodeLength(const std::string& payload);

}  // namespace host
