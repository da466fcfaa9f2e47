/*
 * Finds line starts where a text can be cut, finds where a closing marker ends, and shares
 * numbered work items among threads. A Crew's helpers sleep in serve() until run() publishes a job
 * under the mutex and raises the round number. The caller then takes items from the same counter
 * as the helpers and waits until each helper has checked out.
 */
#include "pieces.h"

#include <emmintrin.h>
#include <sched.h>

#include <cstring>
#include <exception>
#include <thread>

namespace plugcc {

size_t piece_start_from(const char* text, size_t len, size_t from) {
  while (from < len) {
    const void* line_feed = std::memchr(text + from, '\n', len - from);
    if (line_feed == nullptr) break;
    const auto at = static_cast<size_t>(static_cast<const char*>(line_feed) - text) + 1;
    // In "a\n'b\nc" from 0, the line at 2 starts with an apostrophe and is passed over, so the
    // answer is 5.
    if (at < len && text[at] != '\'' && text[at] != '/') return at;
    from = at;
  }
  return len;
}

// Sixteen bytes at a time: a text whose lines all hold apostrophes would cost a call of
// memchr for each.
size_t past_closing_marker(const char* text, size_t len, size_t from) {
  const __m128i apostrophe = _mm_set1_epi8('\'');
  const __m128i slash = _mm_set1_epi8('/');
  size_t at = from;
  // The second load reads up to at + 16, so 17 bytes must remain.
  for (; at + 17 <= len; at += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 1));
    const int found = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(here, apostrophe), _mm_cmpeq_epi8(next, slash)));
    if (found != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found))) + 2;
  }
  for (; at + 1 < len; ++at) {
    if (text[at] == '\'' && text[at + 1] == '/') return at + 2;
  }
  return 0;
}

size_t usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<size_t>(count) : 1;
}

Crew::Crew(size_t threads) {
  // The calling thread is the first worker: 4 threads means 3 helpers.
  for (size_t t = 1; t < threads; ++t) {
    try {
      helpers_.emplace_back([this] { serve(); });
    } catch (const std::exception&) {  // system_error, or bad_alloc for the list
      break;  // fewer threads: the work is shared by those there are
    }
  }
}

Crew::~Crew() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& helper : helpers_) helper.join();
}

void Crew::take_items(const std::function<void(size_t)>& work, size_t count) {
  for (size_t i = next_++; i < count; i = next_++) work(i);
}

void Crew::run(size_t count, const std::function<void(size_t)>& work) {
  if (helpers_.empty() || count <= 1) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    work_ = &work;
    count_ = count;
    next_ = 0;
    // Every helper is counted, even one that wakes to find no items left, so run() cannot return
    // or reset the counter while a helper may still use `work`.
    busy_ = helpers_.size();
    ++round_;
  }
  wake_.notify_all();
  take_items(work, count);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  work_ = nullptr;
}

void Crew::serve() {
  size_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Comparing rounds lets a helper that was not yet waiting at the notification still join, and
    // keeps it from serving a round twice.
    wake_.wait(lock, [&] { return stop_ || round_ != seen; });
    if (stop_) return;
    seen = round_;
    const std::function<void(size_t)>& work = *work_;
    const size_t count = count_;
    lock.unlock();
    take_items(work, count);
    lock.lock();
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace plugcc
