// Work that may wait on another program without bound — reading a clipboard
// whose owner renders its data on request, which GetClipboardData waits for
// with no time limit and only on the thread that opened the clipboard — run
// on a thread of its own, so that the caller's thread waits at most a bound.
#pragma once

namespace plat {

enum class WorkerResult {
  FINISHED,     // the work has returned: its context is the caller's again
  NOT_STARTED,  // no thread could be had: the work never ran
  ABANDONED,    // still running after the bound: it ends by itself
};

// Runs `work(context)` on a new thread and waits at most `timeoutMs` for it
// to end. While it waits, the calling thread answers messages sent to its
// windows (the system may ask them on the worker's behalf), and runs no
// posted message. When it does not (ABANDONED), the caller must not touch
// `context` again: the worker calls `discard(context)` on its own thread once
// `work` has returned, however late, and the code of both stays loaded until
// then even when the module that holds them is freed meanwhile. `work` and
// `discard` may use only `context`, the system and what lives as long as
// their module: the caller may have freed all else by the time they run.
WorkerResult RunOnWorker(void (*work)(void* context), void (*discard)(void* context), void* context,
                         unsigned timeoutMs);

}  // namespace plat
