/*
 * Stands between the linked code and the C allocator: while armed, it numbers the malloc and
 * calloc calls together and answers null for the chosen numbers. Blocks handed out meanwhile stay
 * in a fixed table until they are freed, so what remains there was not released. The state is
 * global and has no lock, which suits tests on one thread.
 */
#include "alloc_switch.h"

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void __real_free(void* block);
}

namespace alloc_switch {
namespace {

// Fixed storage: the bookkeeping must not allocate through itself.
constexpr size_t kMaxFailing = 8;
constexpr size_t kMaxLive = 1024;
long failing_numbers[kMaxFailing];
size_t failing_count = 0;
void* live[kMaxLive];
size_t live_count = 0;
bool armed = false;
long asked = 0;

bool next_fails() {
  if (!armed) return false;
  // Failed calls count too: after arm({2}) the second call answers null and the third succeeds.
  ++asked;
  for (size_t i = 0; i < failing_count; ++i) {
    if (failing_numbers[i] == asked) return true;
  }
  return false;
}

void* remember(void* block) {
  // Blocks beyond kMaxLive are handed out but not recorded, so live_blocks never exceeds 1024.
  if (armed && block != nullptr && live_count < kMaxLive) live[live_count++] = block;
  return block;
}

void forget(void* block) {
  // Runs whether armed or not, so a block freed after disarm still leaves the table; unknown
  // blocks are ignored.
  for (size_t i = 0; i < live_count; ++i) {
    if (live[i] == block) {
      live[i] = live[--live_count];
      return;
    }
  }
}

}  // namespace

void arm(std::initializer_list<long> failing) {
  failing_count = 0;
  for (long number : failing) {
    if (failing_count < kMaxFailing) failing_numbers[failing_count++] = number;
  }
  live_count = 0;
  asked = 0;
  armed = true;
}

long disarm() {
  armed = false;
  return asked;
}

size_t live_blocks() { return live_count; }

}  // namespace alloc_switch

using alloc_switch::forget;
using alloc_switch::next_fails;
using alloc_switch::remember;

extern "C" {

void* __wrap_malloc(size_t size) { return next_fails() ? nullptr : remember(__real_malloc(size)); }

void* __wrap_calloc(size_t count, size_t size) {
  return next_fails() ? nullptr : remember(__real_calloc(count, size));
}

void __wrap_free(void* block) {
  forget(block);
  __real_free(block);
}

}  // extern "C"
