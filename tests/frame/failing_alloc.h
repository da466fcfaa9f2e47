#pragma once
// Makes one allocation of the plug-in fail on demand. This program's malloc, calloc and
// realloc stand in for the C library's; only calls made from inside the plug-in's code, as
// told by their return address, are counted and failed.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// The address range of the plug-in's code.
void failing_alloc_watch(const void* begin, const void* end);
// From now on the plug-in's allocation number `nth` (0-based) fails, and only that one;
// none for a negative `nth`.
void failing_alloc_arm(long nth);
// Stops failing; answers whether the armed allocation was reached (and failed).
int failing_alloc_disarm(void);

#ifdef __cplusplus
}
#endif
