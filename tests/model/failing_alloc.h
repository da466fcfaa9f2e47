#pragma once
// Makes one chosen allocation fail. Link with -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,
// --wrap=free: every call from the code linked statically into the test program then passes
// through here (and every operator new, with failing_new.cpp). Shared libraries keep their
// own allocations. Outside an armed window nothing is counted or changed.
#include <cstddef>
#include <vector>

namespace failing_alloc {

// Starts counting allocations; the `nth` one (1-based) answers null, and so does every one
// after it when `persistent`. 0 fails none and only counts.
void arm(long nth, bool persistent = false);

// Stops counting. Answers the number of allocations asked for while armed.
long disarm();

// Blocks allocated while armed and not yet released, in no particular order.
std::vector<void*> still_live();

}  // namespace failing_alloc
