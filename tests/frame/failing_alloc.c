/*
 * Each allocator defined here asks fails() first and otherwise forwards to glibc's own __libc_
 * entry, because calling the plain name would recurse into itself.
 */
#include "failing_alloc.h"

#include <stdint.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);

static uintptr_t watched_begin;
static uintptr_t watched_end;
static long countdown = -1;  // allocations of the plug-in left before the failing one
static int failed;

void failing_alloc_watch(const void* begin, const void* end) {
  watched_begin = (uintptr_t)begin;
  watched_end = (uintptr_t)end;
}

void failing_alloc_arm(long nth) {
  failed = 0;
  countdown = nth;
}

int failing_alloc_disarm(void) {
  countdown = -1;
  return failed;
}

static int fails(const void* caller) {
  const uintptr_t at = (uintptr_t)caller;
  // A negative countdown means disarmed; the range is half-open, so watched_end itself lies
  // outside.
  if (countdown < 0 || at < watched_begin || at >= watched_end) return 0;
  // With nth 2, calls 0 and 1 pass; call 2 sees 0, fails and leaves -1, so later ones pass.
  if (countdown-- > 0) return 0;
  failed = 1;
  return 1;
}

void* malloc(size_t size) {
  return fails(__builtin_return_address(0)) ? NULL : __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  return fails(__builtin_return_address(0)) ? NULL : __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  return fails(__builtin_return_address(0)) ? NULL : __libc_realloc(block, size);
}
