// Fault injection for tests of the string type: makes one block allocation
// fail as if the heap were exhausted.
#pragma once

// The next `n` block allocations succeed and the one after them fails with
// std::bad_alloc; later ones succeed again. A negative `n` switches the fault
// off.
void rstring_fail_allocation_after(int n);
