// One plug-in's runner: the process CorvellaPluginRunner.exe that has the
// plug-in loaded, and the host's ends of the two anonymous pipes on its
// standard input and output. Only the host holds those ends and only this
// runner inherited the others, so no other process can talk to it.
//
// Start and the ends run on the host's window thread; ReadHello and Call
// block on the pipe and run on a worker, which Kill (from the window's
// thread) frees by ending the process.
#pragma once
#include <windows.h>

#include <string>

#include "host/plugin_pipe.h"
#include "host/win32/owned.h"
#include "host/win32/pipe_io.h"

namespace host {

// How a call through the runner went.
enum class RunnerOutcome {
  ANSWER,     // `text` holds the answer, on the plug-in's road
  NO_ANSWER,  // the plug-in answered null
  TOO_LARGE,  // the plug-in answered more than PIPE_TEXT_LIMIT; it was given back, the runner lives on
  ENDED,      // the runner ended before it answered: the plug-in crashed (or the call was given up)
  GARBAGE,    // what the runner sent cannot be read; it has been ended
};

struct RunnerReply {
  RunnerOutcome outcome = RunnerOutcome::ENDED;
  std::string text;
};

class PluginHelper {
 public:
  PluginHelper() = default;
  ~PluginHelper() { Kill(); }
  PluginHelper(const PluginHelper&) = delete;
  PluginHelper& operator=(const PluginHelper&) = delete;

  // Starts `runner` (UTF-8 path) on the plug-in at `dll`. False, with the
  // system's reason in `error`, when the process cannot be made.
  bool Start(const std::string& runner, const std::string& dll, std::string& error);
  bool started() const { return process_ != nullptr; }

  // The runner's hello; nullopt when it ended first or sent garbage.
  std::optional<PluginHello> ReadHello();
  // One call on `text`, the plug-in's road's bytes.
  RunnerReply Call(const std::string& text);

  // Tells the runner to unload its plug-in and end (its input closes).
  void AskToEnd();
  // Waits until `deadline` (GetTickCount) for the end asked for, then ends it.
  void Finish(DWORD deadline);
  // Ends the runner's process at once (TerminateProcess), from any thread: a
  // worker blocked on its pipe returns. The pipes stay open until Kill.
  void Terminate() const;
  // Ends the runner and lets go of its process and pipes; no worker may be
  // using them.
  void Kill();
  // The runner's process, for a wait on its end.
  HANDLE process() const { return process_.get(); }

 private:
  UniqueHandle process_;
  UniqueHandle toRunner_;    // its standard input
  UniqueHandle fromRunner_;  // its standard output
  FrameReader frames_;
};

}  // namespace host
