/*
 * Counts the allocations asked for while armed, answers null for the chosen ones and tracks the
 * blocks not yet released. Each wrapper asks next_fails before it calls the real allocator, so a
 * failed request never reaches it. A test calls arm, runs its code, then calls disarm, and the
 * count and the list stay readable until the next arm.
 */
#include "failing_alloc.h"

#include <cstdlib>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void __real_free(void* block);
}

namespace failing_alloc {
namespace {

// Plain fixed storage: the bookkeeping must not allocate through itself.
constexpr size_t kMaxLive = 4096;
void* live[kMaxLive];
size_t live_count = 0;

bool armed = false;
long fail_at = 0;
bool fail_after = false;
long asked = 0;

// True when this allocation must fail.
bool next_fails() {
  if (!armed) return false;
  ++asked;
  // With nth 3 only the third request fails, or the third and all later ones when persistent.
  return fail_at != 0 && (asked == fail_at || (fail_after && asked > fail_at));
}

void remember(void* block) {
  if (armed && block != nullptr && live_count < kMaxLive) live[live_count++] = block;
}

void forget(void* block) {
  if (!armed) return;
  for (size_t i = 0; i < live_count; ++i) {
    if (live[i] == block) {
      // The last entry fills the gap, so the order of the list is not kept.
      live[i] = live[--live_count];
      return;
    }
  }
}

}  // namespace

void arm(long nth, bool persistent) {
  live_count = 0;
  asked = 0;
  fail_at = nth;
  fail_after = persistent;
  armed = true;
}

long disarm() {
  armed = false;
  return asked;
}

// Read it after disarm: while armed, the vector's own allocation could be counted or made to fail.
std::vector<void*> still_live() { return std::vector<void*>(live, live + live_count); }

}  // namespace failing_alloc

using namespace failing_alloc;

extern "C" {

void* __wrap_malloc(size_t size) {
  if (next_fails()) return nullptr;
  void* block = __real_malloc(size);
  remember(block);
  return block;
}

void* __wrap_calloc(size_t count, size_t size) {
  if (next_fails()) return nullptr;
  void* block = __real_calloc(count, size);
  remember(block);
  return block;
}

void* __wrap_realloc(void* block, size_t size) {
  if (next_fails()) return nullptr;  // the old block stays as it was
  void* moved = __real_realloc(block, size);
  if (moved != nullptr) {
    forget(block);
    remember(moved);
  }
  return moved;
}

void __wrap_free(void* block) {
  forget(block);
  __real_free(block);
}

}  // extern "C"
