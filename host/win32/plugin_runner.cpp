// CorvellaPluginRunner.exe: one plug-in, loaded in a process of its own so
// that whatever it does costs only this process, never the host. The host
// starts it with the plug-in's path and talks to it over its standard input
// and output (plugin_pipe.h): a hello once the plug-in is loaded and its
// title read, then one answer per call. The plug-in contract is kept here as
// a host keeps it: every block ProcessBuffer (ProcessBufferW) answers goes
// back to the same plug-in's FreeBuffer (FreeBufferW) once, before the
// plug-in is unloaded.
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "host/plugin_pipe.h"
#include "host/win32/pipe_io.h"
#include "plugins/contract/plugin_contract.h"

namespace {

using namespace host;

// The exit code of a runner whose plug-in crashed: no dialog, no debugger,
// the process just ends, and the host sees its pipe break.
constexpr UINT CRASH_EXIT_CODE = 3;

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS*) {
  TerminateProcess(GetCurrentProcess(), CRASH_EXIT_CODE);
  return EXCEPTION_EXECUTE_HANDLER;
}

template <class Fn>
Fn Export(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The length of a NUL-terminated text of `Char`, or `limit + 1` when it is
// longer than `limit` units: a runaway text is not walked to its end twice.
template <class Char>
std::size_t BoundedLength(const Char* text, std::size_t limit) {
  std::size_t n = 0;
  while (n <= limit && text[n]) ++n;
  return n;
}

struct Plugin {
  HMODULE module = nullptr;
  GetTitleFn GetTitle = nullptr;
  ProcessBufferFn ProcessBuffer = nullptr;
  FreeBufferFn FreeBuffer = nullptr;
  ProcessBufferWFn ProcessBufferW = nullptr;
  FreeBufferWFn FreeBufferW = nullptr;
};

PluginHello Load(const wchar_t* path, Plugin& p) {
  PluginHello hello;
  // The plug-in's folder is searched first for the DLLs it needs, as the
  // host always did.
  p.module = LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!p.module) {
    hello.load = PluginLoad::NOT_LOADED;
    hello.error = GetLastError();
    return hello;
  }
  p.GetTitle = Export<GetTitleFn>(p.module, "GetTitle");
  p.ProcessBuffer = Export<ProcessBufferFn>(p.module, "ProcessBuffer");
  p.FreeBuffer = Export<FreeBufferFn>(p.module, "FreeBuffer");
  if (!p.GetTitle || !p.ProcessBuffer || !p.FreeBuffer) {
    hello.load = PluginLoad::NOT_PLUGIN;
    return hello;
  }
  p.ProcessBufferW = Export<ProcessBufferWFn>(p.module, "ProcessBufferW");
  p.FreeBufferW = Export<FreeBufferWFn>(p.module, "FreeBufferW");
  // Without its other half the pair cannot be used safely: a block from
  // ProcessBufferW could not be given back.
  if (!p.ProcessBufferW != !p.FreeBufferW) {
    hello.halfPair = true;
    p.ProcessBufferW = nullptr;
    p.FreeBufferW = nullptr;
  }
  hello.load = PluginLoad::PLUGIN;
  hello.unicode = p.ProcessBufferW != nullptr;
  // The contract's title is 8-bit text in the ANSI code page, static in
  // the plug-in; the host shows a line of it, so no more is read.
  if (const char* title = p.GetTitle()) hello.title.assign(title, BoundedLength(title, PIPE_TITLE_LIMIT - 1));
  return hello;
}

// The plug-in's answer to `text` as the frame that carries it; the block is
// given back before the frame goes out, so a host that has gone meanwhile
// does not keep it from its FreeBuffer.
template <class Char, class Process, class Free>
std::string Answer(Process process, Free release, const std::basic_string<Char>& text) {
  Char* block = process(text.c_str());
  if (!block) return EncodeFrame(PipeFrame::NO_ANSWER, nullptr, 0);
  const std::size_t limit = PIPE_TEXT_LIMIT / sizeof(Char);
  const std::size_t units = BoundedLength(block, limit);
  std::string frame;
  try {
    frame = units > limit ? EncodeFrame(PipeFrame::TOO_LARGE, EncodeLength((limit + 1ull) * sizeof(Char)).data(), 4)
                          : EncodeFrame(PipeFrame::ANSWER, block, units * sizeof(Char));
  } catch (...) {
    release(block);
    throw;
  }
  release(block);
  return frame;
}

int Run() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc != 2) return 2;
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE), out = GetStdHandle(STD_OUTPUT_HANDLE);
  Plugin p;
  const PluginHello hello = Load(argv[1], p);
  const std::string helloPayload = EncodeHello(hello);
  const std::string helloFrame = EncodeFrame(PipeFrame::HELLO, helloPayload.data(), helloPayload.size());
  const bool ready = WriteAll(out, helloFrame.data(), helloFrame.size()) && hello.load == PluginLoad::PLUGIN;
  FrameReader calls(in);
  while (ready) {
    const ReadFrame call = calls.Next(PipeReader::RUNNER);
    // The host's end closed (it ended, or unloads its plug-ins), a QUIT, or
    // a frame no host sends: the plug-in is unloaded and the runner ends.
    if (call.result != ReadFrame::FRAME || call.header.kind != PipeFrame::CALL ||
        !TextFitsRoad(call.payload, hello.unicode))
      break;
    std::string answer;
    if (hello.unicode) {
      std::wstring text(call.payload.size() / sizeof(wchar_t), L'\0');
      if (!text.empty()) std::memcpy(&text[0], call.payload.data(), call.payload.size());
      answer = Answer<wchar_t>(p.ProcessBufferW, p.FreeBufferW, text);
    } else {
      answer = Answer<char>(p.ProcessBuffer, p.FreeBuffer, call.payload);
    }
    if (!WriteAll(out, answer.data(), answer.size())) break;
  }
  if (p.module) FreeLibrary(p.module);
  LocalFree(argv);
  return 0;
}

}  // namespace

int main() {
  // A plug-in that crashes ends this process at once, without the system's
  // error dialog, which no one would see or answer.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(&EndOnCrash);
  try {
    return Run();
  } catch (...) {
    // Out of memory for a text: the host sees the pipe break.
    return 1;
  }
}
