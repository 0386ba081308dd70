// Plug-in discovery through the runners, and one call through a runner on a
// worker thread that the caller waits for while its window keeps working.
#include "host/win32/plugin_set.h"

#include <algorithm>

#include "host/win32/host_app_text.h"
#include "host/win32/startup.h"

namespace host {
namespace {

constexpr char RUNNER_FILE[] = "CorvellaPluginRunner.exe";
// How long a folder's runners together may take to load their plug-ins and
// read the titles; a runner still busy after it is ended, its file skipped.
constexpr DWORD LOAD_MS = 5000;
// How long the runners may take to unload their plug-ins when asked to end.
constexpr DWORD UNLOAD_MS = 2000;

std::string Folder(const std::string& folder) {
  if (folder.empty()) return ".\\";
  const char last = folder.back();
  return (last == '\\' || last == '/') ? folder : folder + "\\";
}

// A thread running `work`, joined when the owner ends. Whatever `work` waits
// on must be ended first (the runner's process): joining waits for it.
class Worker {
 public:
  explicit Worker(std::function<void()> work) : work_(std::move(work)) {
    thread_.reset(CreateThread(nullptr, 0, &Worker::Main, this, 0, nullptr));
  }
  ~Worker() { Join(); }
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  HANDLE handle() const { return thread_.get(); }
  void Join() {
    if (thread_) WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
  }

 private:
  static DWORD WINAPI Main(void* self) {
    try {
      static_cast<Worker*>(self)->work_();
    } catch (...) {
      // Out of memory for a text: the call reads as the runner's end.
    }
    return 0;
  }
  std::function<void()> work_;
  UniqueHandle thread_;
};

// Waits for `worker` until `deadline`, answering the messages that other
// threads send to this one's windows (a keyboard hook's calls among them),
// and running no posted message.
bool WaitUntil(HANDLE worker, DWORD deadline) {
  for (;;) {
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
    const DWORD got = MsgWaitForMultipleObjects(1, &worker, FALSE, left, QS_SENDMESSAGE);
    if (got == WAIT_OBJECT_0) return true;
    if (got != WAIT_OBJECT_0 + 1) return false;
    MSG sent;
    PeekMessageW(&sent, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// What the user is told of a call that came back from the runner.
PluginOutcome OutcomeOf(const RunnerReply& reply, bool unicode) {
  switch (reply.outcome) {
    case RunnerOutcome::ANSWER:
      // An answer the road cannot carry (a NUL inside, half a UTF-16 unit)
      // is garbage like a broken frame.
      return TextFitsRoad(reply.text, unicode) ? PluginOutcome::ANSWER : PluginOutcome::GARBAGE;
    case RunnerOutcome::NO_ANSWER:
      return PluginOutcome::NO_ANSWER;
    case RunnerOutcome::TOO_LARGE:
      return PluginOutcome::TOO_LARGE;
    case RunnerOutcome::GARBAGE:
      return PluginOutcome::GARBAGE;
    case RunnerOutcome::ENDED:
      break;
  }
  return PluginOutcome::CRASHED;
}

}  // namespace

// The one thread that makes the calls, one at a time: `Run` hands it the
// work and gives the event it sets once the work has returned.
class PluginSet::CallThread {
 public:
  CallThread()
      : go_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    if (go_ && done_) thread_.reset(CreateThread(nullptr, 0, &CallThread::Main, this, 0, nullptr));
  }
  ~CallThread() {
    if (!thread_) return;
    quit_ = true;
    SetEvent(go_.get());
    WaitForSingleObject(thread_.get(), INFINITE);
  }
  CallThread(const CallThread&) = delete;
  CallThread& operator=(const CallThread&) = delete;

  // Null when there is no thread: the work did not run.
  HANDLE Run(std::function<void()> work) {
    if (!thread_) return nullptr;
    work_ = std::move(work);
    SetEvent(go_.get());
    return done_.get();
  }

 private:
  static DWORD WINAPI Main(void* parameter) {
    CallThread* self = static_cast<CallThread*>(parameter);
    for (;;) {
      WaitForSingleObject(self->go_.get(), INFINITE);
      if (self->quit_) return 0;
      try {
        self->work_();
      } catch (...) {
        // Out of memory for a text: the call reads as the runner's end.
      }
      self->work_ = nullptr;
      SetEvent(self->done_.get());
    }
  }

  UniqueHandle go_, done_, thread_;
  std::function<void()> work_;
  volatile bool quit_ = false;
};

PluginSet::PluginSet() = default;

PluginSet::~PluginSet() { Unload(); }

void PluginSet::Load(const std::string& folder, std::vector<std::string>& log) {
  Unload();
  runner_ = ProgramFolder() + RUNNER_FILE;
  const std::string dir = Folder(folder);
  WIN32_FIND_DATAW found;
  const UniqueFind search = FindFirst(Wide(dir + "*.dll").c_str(), found);
  if (!search) {
    log.push_back("No DLL in " + dir);
    return;
  }
  std::vector<Entry> tried;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // "*.dll" also matches longer extensions through their short names, so
    // the pattern is only a first sieve.
    const std::string file = Utf8(found.cFileName);
    if (!IsPluginCandidate(file)) continue;
    Entry e;
    e.plugin.name.file = file;
    e.plugin.path = dir + file;
    tried.push_back(std::move(e));
  } while (FindNextFileW(search.get(), &found));

  // All runners at once, each loading its plug-in and reading the title.
  struct Loading {
    std::optional<PluginHello> hello;
    std::string error;
    std::unique_ptr<Worker> worker;
  };
  std::vector<Loading> loading(tried.size());
  for (std::size_t k = 0; k < tried.size(); ++k) {
    tried[k].helper = std::make_unique<PluginHelper>();
    if (!tried[k].helper->Start(runner_, tried[k].plugin.path, loading[k].error)) continue;
    PluginHelper* helper = tried[k].helper.get();
    Loading* slot = &loading[k];
    slot->worker = std::make_unique<Worker>([helper, slot] { slot->hello = helper->ReadHello(); });
  }
  const DWORD deadline = GetTickCount() + LOAD_MS;
  std::vector<bool> late(tried.size(), false);
  for (std::size_t k = 0; k < tried.size(); ++k) {
    if (!loading[k].worker) continue;
    if (!loading[k].worker->handle() || !WaitUntil(loading[k].worker->handle(), deadline)) {
      late[k] = true;
      tried[k].helper->Terminate();
    }
    loading[k].worker->Join();
  }

  for (std::size_t k = 0; k < tried.size(); ++k) {
    Entry& e = tried[k];
    const std::string& file = e.plugin.name.file;
    const std::optional<PluginHello>& hello = loading[k].hello;
    if (!loading[k].error.empty()) {
      log.push_back("Skipped " + file + ": " + RUNNER_FILE + " could not be started (" + loading[k].error + ")");
      continue;
    }
    if (!hello) {
      log.push_back("Skipped " + file + (late[k] ? ": it did not answer while it was loaded" :
                                                    ": it crashed while it was loaded"));
      e.helper->Kill();
      continue;
    }
    if (hello->load == PluginLoad::NOT_LOADED) {
      log.push_back("Skipped " + file + ": it does not load (error " + std::to_string(hello->error) + ")");
      e.helper->Kill();
      continue;
    }
    if (hello->load == PluginLoad::NOT_PLUGIN) {
      log.push_back("Skipped " + file + ": not a plug-in (no GetTitle, ProcessBuffer and FreeBuffer)");
      e.helper->Kill();
      continue;
    }
    if (hello->halfPair)
      log.push_back("Plug-in " + file + " exports only one of ProcessBufferW and FreeBufferW; it is given 8-bit text");
    // The contract's title is 8-bit text in the ANSI code page.
    e.plugin.name.title = hello->title.empty() ? file : OneLine(FromAnsi(hello->title).c_str(), 200);
    e.plugin.unicode = hello->unicode;
    e.helloRead = true;
    plugins_.push_back(std::move(e));
  }

  std::stable_sort(plugins_.begin(), plugins_.end(),
                   [](const Entry& a, const Entry& b) { return PluginBefore(a.plugin.name, b.plugin.name); });
  for (std::size_t i = 0; i < plugins_.size(); ++i) {
    const std::string key = SlotKey(i);
    const PluginName& name = plugins_[i].plugin.name;
    log.push_back("Plug-in " + std::to_string(i + 1) + ": " + name.title + " (" + name.file +
                  (key.empty() ? ")" : "; " + key + ")"));
  }
}

void PluginSet::Unload() {
  for (Entry& e : plugins_)
    if (e.helper) e.helper->AskToEnd();
  const DWORD deadline = GetTickCount() + UNLOAD_MS;
  for (Entry& e : plugins_)
    if (e.helper) e.helper->Finish(deadline);
  plugins_.clear();
}

HANDLE PluginSet::RunnerProcess(std::size_t i) const {
  return i < plugins_.size() && plugins_[i].helper ? plugins_[i].helper->process() : nullptr;
}

PluginResult PluginSet::Call(std::size_t i, const std::string& text, const CallWaiter& wait) {
  PluginResult result;
  if (i >= plugins_.size() || calling_) return result;
  Entry& e = plugins_[i];
  // A runner that crashed or was given up before: a new one, which says
  // hello first, for the same plug-in.
  if (!e.helper || !e.helper->started()) {
    e.helper = std::make_unique<PluginHelper>();
    e.helloRead = false;
    if (!e.helper->Start(runner_, e.plugin.path, result.detail)) {
      e.helper.reset();
      return result;
    }
  }
  PluginHelper* helper = e.helper.get();
  // A plug-in that opens a window (a lookup's browser) may bring it to the
  // front, as it could inside the host, which the user's hot key just reached.
  AllowSetForegroundWindow(GetProcessId(helper->process()));
  const bool unicode = e.plugin.unicode;
  bool helloRead = e.helloRead, helloFits = true;
  RunnerReply reply;
  calling_ = true;
  WaitEnd end = WaitEnd::FINISHED;
  if (!callThread_) callThread_ = std::make_unique<CallThread>();
  const HANDLE done = callThread_->Run([&] {
    if (!helloRead) {
      const std::optional<PluginHello> hello = helper->ReadHello();
      helloRead = hello.has_value();
      // The file is no longer the plug-in it was: not called.
      helloFits = hello && hello->load == PluginLoad::PLUGIN && hello->unicode == unicode;
      if (!helloFits) return;
    }
    reply = helper->Call(text);
  });
  if (!done) {
    calling_ = false;
    result.detail = "no thread for the call";
    return result;
  }
  end = wait(done);
  if (end != WaitEnd::FINISHED) {
    // Ending the runner frees the worker from its pipe.
    helper->Terminate();
    WaitForSingleObject(done, INFINITE);
  }
  calling_ = false;
  e.helloRead = helloRead;
  if (end == WaitEnd::GIVEN_UP) {
    result.outcome = PluginOutcome::GIVEN_UP;
  } else if (end == WaitEnd::HOST_ENDING) {
    result.outcome = PluginOutcome::HOST_ENDING;
  } else if (!helloFits) {
    result.outcome = helloRead ? PluginOutcome::GARBAGE : PluginOutcome::CRASHED;
  } else {
    result.outcome = OutcomeOf(reply, unicode);
    if (result.outcome == PluginOutcome::ANSWER) result.text = std::move(reply.text);
  }
  // A runner that crashed, sent garbage or was given up is gone for good:
  // the next call starts a new one.
  if (result.outcome != PluginOutcome::ANSWER && result.outcome != PluginOutcome::NO_ANSWER &&
      result.outcome != PluginOutcome::TOO_LARGE)
    e.helper.reset();
  return result;
}

}  // namespace host
