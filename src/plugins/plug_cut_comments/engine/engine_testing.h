#pragma once
// Switches of the engine that tests and benchmarks alone use, to reach every walk and every
// seam; nothing else calls them.
#include <cstddef>

#include "engine.h"

namespace plugcc {

// The walk the calls take: over bit masks where the processor can compress bytes in 64-byte
// vectors (the fastest), or stop by stop everywhere. Both give the same results; tests run
// each.
enum class Walk { fastest, stop_by_stop };
void choose_walk(Walk walk);

// Whether this processor can run the walk over bit masks (AVX-512 VBMI2).
bool mask_walk_available();

// The threads a long text is walked on (the cores there are, up to a few): texts of two
// megabytes and more go through the pipeline and the exported passes in pieces on them,
// where there are two or more.
size_t walk_threads();

// Long texts go through the pipeline in pieces on threads, which gives the same results as
// one walk. Tests choose pieces of about `size` bytes on `threads` threads, to put seams
// everywhere; a `size` of 0 goes back to the usual choice.
void choose_pieces(size_t size, size_t threads);

}  // namespace plugcc
