// What a plug-in's call costs through its runner against the call in the
// host's own process, on the shipped CorvellaSqlPlugin.dll and a script: in
// the process, ProcessBufferW, the copy of its answer and FreeBufferW, as the
// host made the call before it had runners; through the runner, the host's
// own PluginSet::Call with its PluginWait, warm (the runner started and
// called once before). Both on the Unicode road, the one the host takes for
// this plug-in. Timed with QueryPerformanceCounter under Wine, as shipped.
//
//   bench_plugin_runner.exe [SCRIPT [CALLS]]
//
// SCRIPT is the corpus's typical.sql unless named (an argument for Google
// Benchmark, as make bench-win32 may pass, names none).
// Prints the best and the median microseconds of a call each way (rounds of
// CALLS calls), the extra cost of the runner and the ratio of the two.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "host/win32/host_app_text.h"
#include "host/win32/plugin_set.h"
#include "host/win32/plugin_wait.h"
#include "host/win32/startup.h"
#include "plugins/contract/plugin_contract.h"

namespace {

template <typename Fn>
Fn Lookup(HMODULE dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

struct Timing {
  double best = 0, median = 0;  // seconds a call
};

// `rounds` rounds of `calls` calls of `call`, which says whether it worked.
Timing Time(int rounds, int calls, const std::function<bool()>& call) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  std::vector<double> perCall;
  for (int round = 0; round < rounds; ++round) {
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    for (int i = 0; i < calls; ++i)
      if (!call()) {
        std::fprintf(stderr, "a call failed\n");
        std::exit(1);
      }
    QueryPerformanceCounter(&to);
    perCall.push_back(double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart) / calls);
  }
  std::sort(perCall.begin(), perCall.end());
  return {perCall.front(), perCall[perCall.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  const bool named = argc > 1 && argv[1][0] != '-';
  const std::string script = named ? argv[1] : std::string(CORVELLA_SQL_CORPUS) + "/typical.sql";
  std::FILE* f = std::fopen(script.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "cannot open %s\n", script.c_str());
    return 2;
  }
  std::string utf8;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) utf8.append(chunk, n);
  std::fclose(f);
  const std::wstring text = host::Wide(utf8);
  const int calls = named && argc > 2 ? std::atoi(argv[2]) : 50;
  const int rounds = 15;

  // In the process.
  const std::string bin = host::ProgramFolder();
  HMODULE dll = LoadLibraryW(host::Wide(bin + "CorvellaSqlPlugin.dll").c_str());
  if (!dll) {
    std::fprintf(stderr, "CorvellaSqlPlugin.dll does not load: %lu\n", GetLastError());
    return 1;
  }
  const auto process = Lookup<ProcessBufferWFn>(dll, "ProcessBufferW");
  const auto release = Lookup<FreeBufferWFn>(dll, "FreeBufferW");
  if (!process || !release) return 1;
  std::wstring answer;
  const auto inProcess = [&] {
    host::ReturnedCopy<wchar_t, FreeBufferWFn> block(process(text.c_str()), release);
    const std::optional<std::wstring> copy = block.Text();
    if (copy) answer = *copy;
    return copy.has_value();
  };
  for (int i = 0; i < 5; ++i) inProcess();
  const Timing direct = Time(rounds, calls, inProcess);
  const std::wstring directAnswer = answer;

  // Through the runner, in a folder with that plug-in alone.
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string folder = host::Utf8(temp) + "corvella-bench-runner-" + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryW(host::Wide(folder).c_str(), nullptr);
  CopyFileW(host::Wide(bin + "CorvellaSqlPlugin.dll").c_str(), host::Wide(folder + "CorvellaSqlPlugin.dll").c_str(),
            FALSE);
  host::PluginSet plugins;
  std::vector<std::string> log;
  plugins.Load(folder, log);
  if (plugins.size() != 1 || !plugins.TakesUnicode(0)) {
    for (const std::string& line : log) std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  }
  // The window and the view the wait keeps working, as in the host.
  HWND window = CreateWindowExW(0, L"STATIC", L"bench", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  host::HostLayout layout;
  host::HookLibrary hook;
  host::HostView view(layout, hook, plugins);
  const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
  std::string runnerAnswer;
  const auto throughRunner = [&] {
    host::PluginWait wait(window, view, plugins[0].name.title);
    host::PluginResult result = plugins.Call(0, bytes, std::ref(wait));
    runnerAnswer = std::move(result.text);
    return result.outcome == host::PluginOutcome::ANSWER;
  };
  for (int i = 0; i < 5; ++i) throughRunner();
  const Timing runner = Time(rounds, calls, throughRunner);
  if (runnerAnswer != std::string(reinterpret_cast<const char*>(directAnswer.data()),
                                  directAnswer.size() * sizeof(wchar_t))) {
    std::fprintf(stderr, "the runner's answer differs from the plug-in's own\n");
    return 1;
  }
  plugins.Unload();
  DeleteFileW(host::Wide(folder + "CorvellaSqlPlugin.dll").c_str());
  RemoveDirectoryW(host::Wide(folder).c_str());
  DestroyWindow(window);

  std::printf("%s: %zu characters, %d calls a round, %d rounds\n", script.c_str(), text.size(), calls, rounds);
  std::printf("  in the host's process:  best %8.1f us, median %8.1f us a call\n", direct.best * 1e6,
              direct.median * 1e6);
  std::printf("  through its runner:     best %8.1f us, median %8.1f us a call\n", runner.best * 1e6,
              runner.median * 1e6);
  std::printf("  the runner's extra cost: %.1f us a call (medians), ratio %.2f (medians), %.2f (best)\n",
              (runner.median - direct.median) * 1e6, runner.median / direct.median, runner.best / direct.best);
  return 0;
}
