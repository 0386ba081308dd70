// Whole reads and writes on a pipe, for the host and its plug-in runner: a
// pipe hands over what it has, so one ReadFile may bring part of a frame.
#pragma once
#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>

#include "host/plugin_pipe.h"

namespace host {

// False when the pipe broke (the other side ended) before all was done.
inline bool WriteAll(HANDLE pipe, const void* data, std::size_t bytes) {
  const char* at = static_cast<const char*>(data);
  while (bytes > 0) {
    DWORD written = 0;
    const DWORD chunk = bytes > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes);
    if (!WriteFile(pipe, at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    bytes -= written;
  }
  return true;
}

// One frame from a pipe.
struct ReadFrame {
  enum Result { FRAME, ENDED, GARBAGE } result = ENDED;
  PipeHeader header = {};
  std::string payload;
};

// The frames that come out of one pipe, in order. A read takes what the pipe
// has, up to a chunk, so that a frame written at once usually comes in one
// read: each read is a round trip through the system (under Wine, its server).
class FrameReader {
 public:
  explicit FrameReader(HANDLE pipe = nullptr) : pipe_(pipe) {}

  // A header is checked before a byte of its payload is waited for: ENDED
  // when the pipe broke first (also inside a frame whose length lied),
  // GARBAGE for a header that no frame of the other side has.
  ReadFrame Next(PipeReader reader) {
    ReadFrame frame;
    if (!Fill(PIPE_HEADER_BYTES)) return frame;
    const std::optional<PipeHeader> decoded =
        DecodeHeader(reinterpret_cast<const unsigned char*>(pending_.data()), reader);
    if (!decoded) {
      frame.result = ReadFrame::GARBAGE;
      return frame;
    }
    const std::size_t whole = PIPE_HEADER_BYTES + decoded->length;
    if (!Fill(whole)) return frame;
    frame.header = *decoded;
    frame.payload = pending_.substr(PIPE_HEADER_BYTES, decoded->length);
    pending_.erase(0, whole);
    frame.result = ReadFrame::FRAME;
    return frame;
  }

 private:
  static constexpr std::size_t CHUNK = 64 << 10, MOST = 1 << 20;

  // Until `bytes` are pending; false when the pipe broke first.
  bool Fill(std::size_t bytes) {
    if (pending_.capacity() < bytes) pending_.reserve(bytes);
    while (pending_.size() < bytes) {
      const std::size_t need = bytes - pending_.size();
      const std::size_t ask = need < CHUNK ? CHUNK : (need > MOST ? MOST : need);
      const std::size_t old = pending_.size();
      pending_.resize(old + ask);
      DWORD read = 0;
      const bool ok = ReadFile(pipe_, &pending_[old], static_cast<DWORD>(ask), &read, nullptr) != FALSE;
      pending_.resize(old + (ok ? read : 0));
      if (!ok || read == 0) return false;
    }
    return true;
  }

  HANDLE pipe_;
  std::string pending_;
};

}  // namespace host
