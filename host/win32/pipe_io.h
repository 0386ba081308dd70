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

inline bool ReadAll(HANDLE pipe, void* data, std::size_t bytes) {
  char* at = static_cast<char*>(data);
  while (bytes > 0) {
    DWORD read = 0;
    const DWORD chunk = bytes > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes);
    if (!ReadFile(pipe, at, chunk, &read, nullptr) || read == 0) return false;
    at += read;
    bytes -= read;
  }
  return true;
}

// One frame from `pipe` for `reader`.
struct ReadFrame {
  enum Result { FRAME, ENDED, GARBAGE } result = ENDED;
  PipeHeader header = {};
  std::string payload;
};

// Reads a header, checks it before a byte of its payload is taken, then reads
// the payload: ENDED when the pipe broke first (also inside a frame whose
// length lied), GARBAGE for a header that no frame of the other side has.
inline ReadFrame ReadOneFrame(HANDLE pipe, PipeReader reader) {
  ReadFrame frame;
  unsigned char header[PIPE_HEADER_BYTES];
  if (!ReadAll(pipe, header, sizeof header)) return frame;
  const std::optional<PipeHeader> decoded = DecodeHeader(header, reader);
  if (!decoded) {
    frame.result = ReadFrame::GARBAGE;
    return frame;
  }
  frame.header = *decoded;
  frame.payload.resize(decoded->length);
  if (decoded->length && !ReadAll(pipe, &frame.payload[0], decoded->length)) return frame;
  frame.result = ReadFrame::FRAME;
  return frame;
}

}  // namespace host
