#pragma once
// Memory for the stand-in's long texts and tables. From 2 MiB on it is mapped in whole huge
// pages where the system gives them (madvise): writing fresh memory otherwise costs a page
// fault every 4 KiB, dearer than the writing itself; and a few such blocks given back are
// kept for the next ones (closed to reading and writing while they are kept). Smaller blocks
// come from the heap.
#include <cstddef>

namespace standin {

// From this size on, blocks are mapped and kept when given back.
inline constexpr size_t kBigBlock = size_t{2} << 20;

// `bytes` of memory, or null when there is none. Released with the same size.
void* allocate_big(size_t bytes);
void release_big(void* block, size_t bytes);
// `bytes` of memory as allocate_big gives it, but from 2 MiB on never a kept block: fresh
// pages, which the thread that first writes them faults in. For a block one thread is to
// fill in many small writes: a kept block was last written or read on other threads (a text
// handed out is copied and searched on several), and each of its cache lines then costs
// this one more to take over than the kernel clearing a fresh page costs. Released as
// allocate_big's are.
void* allocate_fresh(size_t bytes);
// `block` (`bytes`, from allocate_big or null) grown to `more` bytes with its contents, or
// null with `block` as it was. From 2 MiB on its pages are moved, not copied (mremap).
void* grow_big(void* block, size_t bytes, size_t more);

}  // namespace standin
