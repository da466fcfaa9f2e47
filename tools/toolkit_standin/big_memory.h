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
// A kept block of `bytes` or more bytes (from 2 MiB on), its pages written already, or null
// where none is kept that large: never fresh memory. Released as allocate_big's are.
void* reuse_big(size_t bytes);
// `block` (`bytes`, from allocate_big or null) grown to `more` bytes with its contents, or
// null with `block` as it was. From 2 MiB on its pages are moved, not copied (mremap).
void* grow_big(void* block, size_t bytes, size_t more);

}  // namespace standin
