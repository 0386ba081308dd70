// The checks on what a plug-in's runner sends, on any bytes: a header is
// refused or within its kind's limit, and a hello or a length that is
// accepted encodes back to exactly those bytes; never a read past the input
// (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/plugin_pipe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (size >= host::PIPE_HEADER_BYTES)
    for (host::PipeReader reader : {host::PipeReader::HOST, host::PipeReader::RUNNER})
      if (const auto header = host::DecodeHeader(data, reader))
        if (header->length > host::PIPE_TEXT_LIMIT) abort();
  if (const auto hello = host::DecodeHello(bytes))
    if (host::EncodeHello(*hello) != bytes) abort();
  if (const auto length = host::DecodeLength(bytes))
    if (host::EncodeLength(*length) != bytes) abort();
  host::TextFitsRoad(bytes, true);
  host::TextFitsRoad(bytes, false);
  return 0;
}
