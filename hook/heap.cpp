// The library's allocation point, with a failure switch for tests.
#include "hook/heap.h"

#include <atomic>
#include <cstdlib>

namespace {
// Atomic: the copy of the clipboard allocates on a worker thread, which may
// still run when the command that started it has given up on it.
std::atomic<int> failCountdown{-1};
std::atomic<int> attempts{0};
std::atomic<size_t> lastSize{0};
}  // namespace

void* HeapAllocate(size_t size) {
  ++attempts;
  lastSize = size;
  int countdown = failCountdown.load();
  while (countdown >= 0 && !failCountdown.compare_exchange_weak(countdown, countdown - 1)) {
  }
  if (countdown == 0) return nullptr;
  return malloc(size);
}

void FailAllocationAfter(int n) {
  failCountdown = n;
  attempts = 0;
}

int AllocationAttempts() { return attempts; }

size_t LastAllocationSize() { return lastSize; }
