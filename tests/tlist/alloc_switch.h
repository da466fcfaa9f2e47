#pragma once
// Makes chosen allocations of the code linked into a test program fail. The program links
// with -Wl,--wrap=malloc,--wrap=calloc,--wrap=free, so the containers' calls come through
// here; outside an armed window nothing is counted or changed.
#include <cstddef>
#include <initializer_list>

namespace alloc_switch {

// Starts counting malloc and calloc calls; those whose 1-based numbers are listed answer null.
void arm(std::initializer_list<long> failing);

// Stops counting; answers the number of allocations asked for while armed.
long disarm();

// Blocks allocated while armed and not freed since.
size_t live_blocks();

}  // namespace alloc_switch
