/*
 * Takes the place of the C library's allocation functions: each forwards to a __libc_ entry point
 * and reports the change in usable bytes to one live count, whose highest value is kept as the
 * peak. Allocations add, free() subtracts and realloc() adds the difference. The counters move
 * only between heap_window_open() and heap_window_close(). They are atomics shared by all threads,
 * so windows do not nest: opening a second one resets the first.
 */
#include "heap_counter.h"

#include <errno.h>
#include <malloc.h>
#include <stdatomic.h>

// The C library's own entry points; ours forward to them and count on the way.
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void* __libc_valloc(size_t size);
extern void* __libc_pvalloc(size_t size);
extern void __libc_free(void* block);

static atomic_bool counting;
static atomic_llong live;
static atomic_llong peak;

static void count(long long delta) {
  if (!atomic_load_explicit(&counting, memory_order_relaxed)) return;
  const long long now = atomic_fetch_add_explicit(&live, delta, memory_order_relaxed) + delta;
  long long seen = atomic_load_explicit(&peak, memory_order_relaxed);
  // A failed exchange reloads `seen`, so with now = 300 the loop ends once another thread has
  // stored 350.
  while (now > seen &&
         !atomic_compare_exchange_weak_explicit(&peak, &seen, now, memory_order_relaxed,
                                                memory_order_relaxed)) {
  }
}

static void* counted(void* block) {
  if (block != NULL) count((long long)malloc_usable_size(block));
  return block;
}

size_t heap_block_size(const void* block) {
  return block == NULL ? 0 : malloc_usable_size((void*)block);
}

void heap_window_open(void) {
  atomic_store(&live, 0);
  atomic_store(&peak, 0);
  // Switched on last, so that no allocation is counted between the two resets.
  atomic_store(&counting, 1);
}

long long heap_window_close(void) {
  atomic_store(&counting, 0);
  return atomic_load(&peak);
}

void* malloc(size_t size) { return counted(__libc_malloc(size)); }
void* calloc(size_t n, size_t size) { return counted(__libc_calloc(n, size)); }
void* memalign(size_t alignment, size_t size) {
  return counted(__libc_memalign(alignment, size));
}
void* aligned_alloc(size_t alignment, size_t size) {
  return counted(__libc_memalign(alignment, size));
}
void* valloc(size_t size) { return counted(__libc_valloc(size)); }
void* pvalloc(size_t size) { return counted(__libc_pvalloc(size)); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  // A power of two shares no bit with the number below it: 24 & 23 is 16, so 24 is refused.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = counted(__libc_memalign(alignment, size));
  if (block == NULL) return ENOMEM;
  *out = block;
  return 0;
}

void free(void* block) {
  if (block == NULL) return;
  // The size must be read before the block is released.
  count(-(long long)malloc_usable_size(block));
  __libc_free(block);
}

void* realloc(void* block, size_t size) {
  // Read first, since the old block may be gone after the call; growing from 104 to 168 usable
  // bytes counts 64.
  const long long before = block == NULL ? 0 : (long long)malloc_usable_size(block);
  void* moved = __libc_realloc(block, size);
  if (moved == NULL) {
    if (size == 0) count(-before);  // realloc to 0 bytes freed the block; a failure kept it
    return NULL;
  }
  count((long long)malloc_usable_size(moved) - before);
  return moved;
}
