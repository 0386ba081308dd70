// A worker thread that its caller waits for at most a bound (CreateThread,
// an event, WaitForSingleObject). The worker holds a reference on the module
// its code lives in and ends with FreeLibraryAndExitThread, so that a library
// unloaded while an abandoned worker still waits is unmapped only after it.
#include <windows.h>

#include <new>

#include "platform/worker.h"

namespace {

// Shared by the caller and the worker; whichever of the two is done with it
// last frees it. `abandoned` is written before the caller's own end is
// counted, and read by the worker only after its own.
struct Job {
  void (*work)(void*);
  void (*discard)(void*);
  void* context;
  HANDLE done;
  HMODULE module;
  bool abandoned;
  volatile LONG ends;
};

void FreeJob(Job* job) {
  CloseHandle(job->done);
  delete job;
}

DWORD WINAPI Worker(void* parameter) {
  Job* job = static_cast<Job*>(parameter);
  job->work(job->context);
  const HMODULE module = job->module;
  SetEvent(job->done);
  if (InterlockedIncrement(&job->ends) == 2) {
    // The caller has gone: the work's result is nobody's but ours.
    if (job->abandoned) job->discard(job->context);
    FreeJob(job);
  }
  FreeLibraryAndExitThread(module, 0);
}

}  // namespace

namespace plat {

WorkerResult RunOnWorker(void (*work)(void*), void (*discard)(void*), void* context, unsigned timeoutMs) {
  Job* job = new (std::nothrow) Job{work, discard, context, nullptr, nullptr, false, 0};
  if (!job) return WorkerResult::NOT_STARTED;
  job->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The reference the worker gives back as it ends.
  const bool pinned = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                         reinterpret_cast<LPCWSTR>(&Worker), &job->module) != FALSE;
  HANDLE thread = job->done && pinned ? CreateThread(nullptr, 0, Worker, job, 0, nullptr) : nullptr;
  if (!thread) {
    if (pinned) FreeLibrary(job->module);
    if (job->done) CloseHandle(job->done);
    delete job;
    return WorkerResult::NOT_STARTED;
  }
  CloseHandle(thread);
  const bool finished = WaitForSingleObject(job->done, timeoutMs) == WAIT_OBJECT_0;
  job->abandoned = !finished;
  // Last out, the worker has counted its end, so its work has returned
  // (perhaps just after the bound): the result is ours after all.
  const bool last = InterlockedIncrement(&job->ends) == 2;
  if (last) FreeJob(job);
  return finished || last ? WorkerResult::FINISHED : WorkerResult::ABANDONED;
}

}  // namespace plat
