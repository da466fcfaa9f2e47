#pragma once
// Counts the heap bytes the process holds while a window is open, by standing in for the C
// library's allocation functions. Sizes are the allocator's usable sizes, so a block counts
// what it really occupies (rounded up, pages for large blocks).
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Opens a window: the live count starts at 0 and the peak with it.
void heap_window_open(void);
// Closes the window; answers the highest live count it saw, in bytes. Blocks freed in the
// window that were allocated before it count negative, so the peak is what the window added.
long long heap_window_close(void);
// The usable size of a block from the allocator (0 for null).
size_t heap_block_size(const void* block);

#ifdef __cplusplus
}
#endif
