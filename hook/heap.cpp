// The library's allocation point, with a failure switch for tests.
#include "hook/heap.h"

#include <cstdlib>

namespace {
int failCountdown = -1;
int attempts = 0;
}  // namespace

void* HeapAllocate(size_t size) {
  ++attempts;
  if (failCountdown >= 0 && failCountdown-- == 0) return nullptr;
  return malloc(size);
}

void FailAllocationAfter(int n) {
  failCountdown = n;
  attempts = 0;
}

int AllocationAttempts() { return attempts; }
