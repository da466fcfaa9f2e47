#pragma once
// Switches of the engine that tests and benchmarks alone use, to reach every walk and every
// seam; nothing else calls them.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine.h"

namespace plugcc {

// The kernels the walk can run on, by the names PLUGCC_KERNEL takes, the portable one first
// and the fastest last, each with whether this processor runs it. Tests and benchmarks run
// each one that runs.
struct KernelName {
  const char* name;
  bool available;
};
std::vector<KernelName> walk_kernels();
// The kernel the walk runs on now: the one chosen at start, or by choose_kernel().
const char* walk_kernel_name();
// Walks with the kernel of that name from here on. False, and the choice unchanged, where
// the name is unknown or this processor lacks what that kernel needs.
bool choose_kernel(std::string_view name);

// The threads a long text is walked on (the cores there are, up to a few): texts of two
// megabytes and more go through the pipeline and the exported passes in pieces on them,
// where there are two or more.
size_t walk_threads();

// Long texts go through the pipeline in pieces on threads, which gives the same results as
// one walk. Tests choose pieces of about `size` bytes on `threads` threads, to put seams
// everywhere; a `size` of 0 goes back to the usual choice, and with `threads` 1 walks every
// text in one walk on one thread, as a machine of one core does.
void choose_pieces(size_t size, size_t threads);

// The walk's floor for benchmarks (kernels/bare_passes.h, in plugcc_walk_floor, never in the
// plug-in): its two passes over the whole blocks of `len` bytes of `text` stripped to their
// bare blocks, with the kernel the walk runs on now, into `middle` and from it into `out`
// (room for `len` bytes each). Answers a sum of the masks, for the caller to keep.
uint64_t bare_passes(const unsigned char* text, size_t len, char* middle, char* out);

}  // namespace plugcc
