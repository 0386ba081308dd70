// A plug-in's runner process and its pipes; see plugin_helper.h.
#include "host/win32/plugin_helper.h"

#include <mutex>

#include "host/win32/host_app_text.h"
#include "host/win32/pipe_io.h"

namespace host {
namespace {

// The pipe ends a runner inherits are inheritable only while it is made, and
// one runner is made at a time, so that no runner inherits another's pipes.
std::mutex startMutex;

// Every runner is in one job that ends them all when the host ends, however
// it ends: a runner left hanging in its plug-in would otherwise outlive it.
HANDLE RunnersJob() {
  static const HANDLE job = [] {
    HANDLE j = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (j) SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return j;
  }();
  return job;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// What each pipe holds before a writer waits: a text of a page or two goes
// in one piece, a long one in large ones (a transfer is a round trip).
constexpr DWORD PIPE_BUFFER_BYTES = 1u << 20;

}  // namespace

bool PluginHelper::Start(const std::string& runner, const std::string& dll, std::string& error) {
  Kill();
  HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
  if (!CreatePipe(&inRead, &inWrite, nullptr, PIPE_BUFFER_BYTES)) {
    error = ErrorText(GetLastError());
    return false;
  }
  UniqueHandle childIn(inRead), toRunner(inWrite);
  if (!CreatePipe(&outRead, &outWrite, nullptr, PIPE_BUFFER_BYTES)) {
    error = ErrorText(GetLastError());
    return false;
  }
  UniqueHandle childOut(outWrite), fromRunner(outRead);

  std::wstring command = Wide(Quoted(runner) + " " + Quoted(dll));
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = childIn.get();
  si.hStdOutput = childOut.get();
  si.hStdError = nullptr;
  PROCESS_INFORMATION pi = {};
  BOOL made = FALSE;
  {
    const std::lock_guard<std::mutex> one(startMutex);
    SetHandleInformation(childIn.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SetHandleInformation(childOut.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    made = CreateProcessW(Wide(runner).c_str(), &command[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                          nullptr, &si, &pi);
    if (!made) error = ErrorText(GetLastError());
    SetHandleInformation(childIn.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(childOut.get(), HANDLE_FLAG_INHERIT, 0);
  }
  if (!made) return false;
  const UniqueHandle thread(pi.hThread);
  process_.reset(pi.hProcess);
  if (const HANDLE job = RunnersJob()) AssignProcessToJobObject(job, pi.hProcess);
  ResumeThread(pi.hThread);
  toRunner_ = std::move(toRunner);
  fromRunner_ = std::move(fromRunner);
  frames_ = FrameReader(fromRunner_.get());
  return true;
}

std::optional<PluginHello> PluginHelper::ReadHello() {
  const ReadFrame frame = frames_.Next(PipeReader::HOST);
  if (frame.result != ReadFrame::FRAME || frame.header.kind != PipeFrame::HELLO) return std::nullopt;
  return DecodeHello(frame.payload);
}

RunnerReply PluginHelper::Call(const std::string& text) {
  RunnerReply reply;
  const std::string frame = EncodeFrame(PipeFrame::CALL, text.data(), text.size());
  if (!WriteAll(toRunner_.get(), frame.data(), frame.size())) return reply;
  ReadFrame answer = frames_.Next(PipeReader::HOST);
  if (answer.result == ReadFrame::ENDED) return reply;
  reply.outcome = RunnerOutcome::GARBAGE;
  if (answer.result != ReadFrame::FRAME) return reply;
  switch (answer.header.kind) {
    case PipeFrame::ANSWER:
      reply.outcome = RunnerOutcome::ANSWER;
      reply.text = std::move(answer.payload);
      break;
    case PipeFrame::NO_ANSWER:
      reply.outcome = RunnerOutcome::NO_ANSWER;
      break;
    case PipeFrame::TOO_LARGE:
      if (DecodeLength(answer.payload)) reply.outcome = RunnerOutcome::TOO_LARGE;
      break;
    default:
      break;
  }
  return reply;
}

void PluginHelper::AskToEnd() {
  if (!toRunner_) return;
  const std::string quit = EncodeFrame(PipeFrame::QUIT, nullptr, 0);
  DWORD written = 0;
  // A runner still busy in its plug-in reads this later, or never: the
  // closed pipe says the same.
  WriteFile(toRunner_.get(), quit.data(), static_cast<DWORD>(quit.size()), &written, nullptr);
  toRunner_.reset();
}

void PluginHelper::Finish(DWORD deadline) {
  if (process_) {
    const DWORD now = GetTickCount();
    const DWORD left = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
    if (WaitForSingleObject(process_.get(), left) != WAIT_OBJECT_0) TerminateProcess(process_.get(), 1);
  }
  Kill();
}

void PluginHelper::Terminate() const {
  if (process_) TerminateProcess(process_.get(), 1);
}

void PluginHelper::Kill() {
  if (process_) {
    Terminate();
    WaitForSingleObject(process_.get(), 5000);
  }
  process_.reset();
  toRunner_.reset();
  fromRunner_.reset();
  frames_ = FrameReader();
}

}  // namespace host
