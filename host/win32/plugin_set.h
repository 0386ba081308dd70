// The plug-ins of one folder: every DLL there that exports GetTitle,
// ProcessBuffer and FreeBuffer, in the order of their titles. A plug-in
// that also exports ProcessBufferW and FreeBufferW is given every text by
// that pair, as UTF-16.
//
// No plug-in is loaded in the host's process. Each runs in a runner of its
// own (CorvellaPluginRunner.exe beside the host, PluginHelper), started when
// the folder is loaded, which is when its title is first needed, and kept
// for its calls; a runner that crashed or was given up is started again at
// the plug-in's next call. One runner per plug-in, so that a plug-in that
// crashes or hangs costs only its own runner, and a hang is ended alone.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_logic.h"
#include "host/win32/plugin_helper.h"

namespace host {

struct Plugin {
  PluginName name;       // title as GetTitle gave it at load, and the file name, both UTF-8
  std::string path;      // the DLL, UTF-8
  bool unicode = false;  // it has the whole Unicode pair: every text goes as UTF-16
};

// How a call ended, as the user is told.
enum class PluginOutcome {
  ANSWER,       // `text` is the answer, on the plug-in's road
  NO_ANSWER,    // it answered null
  CRASHED,      // its runner ended during the call
  GIVEN_UP,     // the user gave the call up (Escape): the runner was ended
  GARBAGE,      // its runner sent what cannot be read: the runner was ended
  TOO_LARGE,    // it answered more than the host takes (PIPE_TEXT_LIMIT)
  NOT_STARTED,  // no runner could be started; `detail` says why
  HOST_ENDING,  // the host is ending: the runner was ended, nothing more is done
};

struct PluginResult {
  PluginOutcome outcome = PluginOutcome::NOT_STARTED;
  std::string text;
  std::string detail;
};

// How the wait for a call's worker ended.
enum class WaitEnd { FINISHED, GIVEN_UP, HOST_ENDING };
// Waits until `done` (an event) says that the call's worker is through,
// keeping the host's window and hot keys working meanwhile; anything but
// FINISHED ends the runner.
using CallWaiter = std::function<WaitEnd(HANDLE done)>;

class PluginSet {
 public:
  PluginSet();
  ~PluginSet();
  PluginSet(const PluginSet&) = delete;
  PluginSet& operator=(const PluginSet&) = delete;

  // Loads the plug-ins of `folder` (UTF-8), each in its runner, the runners
  // started together; one line per file tried goes to `log`.
  void Load(const std::string& folder, std::vector<std::string>& log);
  // Asks every runner to unload its plug-in and end, and ends those that do
  // not within a bound.
  void Unload();

  std::size_t size() const { return plugins_.size(); }
  const Plugin& operator[](std::size_t i) const { return plugins_[i].plugin; }
  // True when plug-in `i` takes UTF-16 text (the bytes of Call are UTF-16LE).
  bool TakesUnicode(std::size_t i) const { return i < plugins_.size() && plugins_[i].plugin.unicode; }

  // Runs plug-in `i` on `text`, its road's bytes, on the set's worker thread
  // (made at the first call and kept: under Wine a new thread costs about a
  // millisecond), which `wait` waits for. The plug-in's block goes back to its own FreeBuffer
  // inside the runner, once, before the answer comes.
  PluginResult Call(std::size_t i, const std::string& text, const CallWaiter& wait);
  // Whether a call is running (a Call further up this thread's stack).
  bool calling() const { return calling_; }
  // The runner's process of plug-in `i`, null when none runs.
  HANDLE RunnerProcess(std::size_t i) const;

 private:
  struct Entry {
    Plugin plugin;
    std::unique_ptr<PluginHelper> helper;
    bool helloRead = false;
  };
  class CallThread;
  std::string runner_;
  std::vector<Entry> plugins_;
  std::unique_ptr<CallThread> callThread_;
  bool calling_ = false;
};

}  // namespace host
