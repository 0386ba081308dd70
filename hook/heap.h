// The library's C heap. Every text the library stores, copies or transforms
// comes from here and goes back with free(). Tests can make the n-th
// allocation from now on fail, to reach each allocation failure path.
#pragma once
#include <cstddef>

// malloc, unless a test has armed a failure; size 0 is never asked for.
void* HeapAllocate(size_t size);

// Makes the allocation `n` calls from now fail (0: the next one); -1 disarms.
void FailAllocationAfter(int n);
// Number of allocations attempted since the last FailAllocationAfter or reset.
int AllocationAttempts();
// The size the last allocation asked for, so that a test sees a result's
// block held at its final size.
size_t LastAllocationSize();
