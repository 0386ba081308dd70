// The simulated worker thread (plat::RunOnWorker) and what a reader's thread
// waits for when another program renders a delayed format: a slow renderer's
// time passes on the waiting thread's clock, a hung one never returns. The
// simulation has one thread: a worker's work runs at once, on a clock of its
// own; the caller's clock then moves by as long as it waited, no longer, and
// an abandoned worker holds the clipboard open until its work would have
// ended.
#include "platform/worker.h"

#include "platform/desktop.h"
#include "platform/input.h"
#include "platform/sim/clipboard.h"
#include "platform/sim/desktop.h"
#include "platform/sim/clipboard_state.h"

namespace simclip {

Workers workers;

bool WaitForRender(unsigned format) {
  auto it = board.renderTimes.find(format);
  const uint32_t ms = it == board.renderTimes.end() ? 0 : it->second;
  Worker& worker = workers.current;
  if (worker.running) {
    if (worker.stuck || ms == sim::RENDER_NEVER) {
      worker.stuck = true;
      return false;
    }
    worker.elapsed += ms;
    return true;
  }
  if (ms == sim::RENDER_NEVER) {
    Misuse("a thread's message loop waits for a renderer that never returns");
    return false;
  }
  plat::PauseMilliseconds(ms);
  return true;
}

bool WorkerWaitsOnItsCaller(plat::WindowHandle window) {
  if (!workers.current.running || window != sim::LIBRARY_WINDOW) return false;
  Misuse("a worker asks a window of the thread that waits for it");
  return true;
}

bool WorkerHoldsClipboard() {
  if (workers.abandoned.empty()) return false;
  const uint32_t now = plat::TickCount();
  bool holding = false;
  for (auto it = workers.abandoned.begin(); it != workers.abandoned.end();) {
    if (!it->stuck && static_cast<int32_t>(now - it->until) >= 0) {
      it->discard(it->context);
      it = workers.abandoned.erase(it);
    } else {
      holding = true;
      ++it;
    }
  }
  return holding;
}

void EndAbandonedWorkers() {
  // A discard may not start another worker: the list is taken first.
  std::vector<Abandoned> ending;
  ending.swap(workers.abandoned);
  for (const Abandoned& a : ending) a.discard(a.context);
}

}  // namespace simclip

using namespace simclip;

namespace sim {

void SetDelayedRenderTime(unsigned format, uint32_t ms) { board.renderTimes[format] = ms; }
void EndHungRenders() { EndAbandonedWorkers(); }
int AbandonedWorkers() {
  WorkerHoldsClipboard();
  return static_cast<int>(workers.abandoned.size());
}
void FailWorkerThreads(bool fail) { workers.current.failStart = fail; }

}  // namespace sim

namespace plat {

WorkerResult RunOnWorker(void (*work)(void*), void (*discard)(void*), void* context, unsigned timeoutMs) {
  Worker& worker = workers.current;
  if (worker.failStart) return WorkerResult::NOT_STARTED;
  if (worker.running) Misuse("a worker started from a worker");
  const uint32_t start = TickCount();
  worker.running = true;
  worker.elapsed = 0;
  worker.stuck = false;
  work(context);
  worker.running = false;
  if (!worker.stuck && worker.elapsed <= timeoutMs) {
    PauseMilliseconds(worker.elapsed);
    return WorkerResult::FINISHED;
  }
  PauseMilliseconds(timeoutMs);
  workers.abandoned.push_back(Abandoned{discard, context, worker.stuck, start + worker.elapsed});
  return WorkerResult::ABANDONED;
}

}  // namespace plat
