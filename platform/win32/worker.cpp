// A worker thread that its caller waits for at most a bound (CreateThread,
// MsgWaitForMultipleObjectsEx on the thread). The worker holds a reference on the
// module its code lives in and ends with FreeLibraryAndExitThread, so that a
// library unloaded while an abandoned worker still waits is unmapped only
// after it.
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
  HMODULE module;
  bool abandoned;
  volatile LONG ends;
};

DWORD WINAPI Worker(void* parameter) {
  Job* job = static_cast<Job*>(parameter);
  job->work(job->context);
  const HMODULE module = job->module;
  if (InterlockedIncrement(&job->ends) == 2) {
    // The caller has gone: the work's result is nobody's but ours.
    if (job->abandoned) job->discard(job->context);
    delete job;
  }
  FreeLibraryAndExitThread(module, 0);
}

}  // namespace

namespace plat {

WorkerResult RunOnWorker(void (*work)(void*), void (*discard)(void*), void* context, unsigned timeoutMs) {
  Job* job = new (std::nothrow) Job{work, discard, context, nullptr, false, 0};
  if (!job) return WorkerResult::NOT_STARTED;
  // The reference the worker gives back as it ends.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Worker), &job->module)) {
    delete job;
    return WorkerResult::NOT_STARTED;
  }
  HANDLE thread = CreateThread(nullptr, 0, Worker, job, 0, nullptr);
  if (!thread) {
    FreeLibrary(job->module);
    delete job;
    return WorkerResult::NOT_STARTED;
  }
  // The thread's own end, not only its work's: a worker that has gone
  // leaves nothing of its own behind on the clipboard or in the system
  // when the caller goes on. Meanwhile messages sent to this thread's
  // windows are answered, as a thread waiting in SendMessage answers them:
  // the system may ask them on the worker's behalf (Wine's clipboard does,
  // for a worker's first clipboard calls), and the keyboard hook is called
  // that way too. Posted messages wait.
  const DWORD start = GetTickCount();
  bool finished = false;
  for (DWORD waited = 0; waited < timeoutMs; waited = GetTickCount() - start) {
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &thread, timeoutMs - waited, QS_SENDMESSAGE, 0);
    if (woke == WAIT_OBJECT_0) {
      finished = true;
      break;
    }
    if (woke != WAIT_OBJECT_0 + 1) break;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CloseHandle(thread);
  job->abandoned = !finished;
  // Last out, the worker has counted its end, so its work has returned
  // (perhaps just after the bound): the result is ours after all.
  const bool last = InterlockedIncrement(&job->ends) == 2;
  if (last) delete job;
  return finished || last ? WorkerResult::FINISHED : WorkerResult::ABANDONED;
}

}  // namespace plat
