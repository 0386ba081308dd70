// The shipped CorvellaSqlPlugin.dll timed as a host calls it: loaded by
// name, ProcessBuffer on a script and FreeBuffer on its answer, timed with
// QueryPerformanceCounter. Built with the Windows programs (the benchmark
// library exists for the native build only) and run under Wine.
//
//   plugin_call_timing.exe SCRIPT [CALLS]
//
// Prints the microseconds of one call (best and median of rounds) and the
// megabytes of input per second.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "plugins/contract/plugin_contract.h"

namespace {

template <typename Fn>
Fn Lookup(HMODULE dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
  return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: plugin_call_timing SCRIPT [CALLS]\n");
    return 2;
  }
  std::FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 2;
  }
  std::vector<char> text;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) text.insert(text.end(), chunk, chunk + n);
  std::fclose(f);
  text.push_back('\0');
  const double bytes = double(text.size() - 1);

  HMODULE dll = LoadLibraryA("CorvellaSqlPlugin.dll");
  if (!dll) {
    std::fprintf(stderr, "LoadLibraryA(CorvellaSqlPlugin.dll) failed: %lu\n", GetLastError());
    return 1;
  }
  ProcessBufferFn process = Lookup<ProcessBufferFn>(dll, "ProcessBuffer");
  FreeBufferFn release = Lookup<FreeBufferFn>(dll, "FreeBuffer");
  if (!process || !release) return 1;

  // Rounds of calls long enough for the counter, but at least a few.
  int calls = argc > 2 ? std::atoi(argv[2]) : std::max(3, int(2e6 / (bytes + 1)));
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  for (int i = 0; i < std::min(calls, 50); ++i) release(process(text.data()));
  std::vector<double> perCall;
  for (int round = 0; round < 15; ++round) {
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    for (int i = 0; i < calls; ++i) {
      char* out = process(text.data());
      if (!out) {
        std::fprintf(stderr, "ProcessBuffer returned null\n");
        return 1;
      }
      release(out);
    }
    QueryPerformanceCounter(&to);
    perCall.push_back(Seconds(from, to, frequency) / calls);
  }
  std::sort(perCall.begin(), perCall.end());
  std::printf("%s: %.0f bytes, %d calls a round: best %.1f us, median %.1f us a call, %.1f MB/s\n", argv[1], bytes,
              calls, perCall.front() * 1e6, perCall[perCall.size() / 2] * 1e6, bytes / perCall.front() / 1e6);
  FreeLibrary(dll);
  return 0;
}
