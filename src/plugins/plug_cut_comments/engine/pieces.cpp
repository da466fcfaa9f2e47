#include "pieces.h"

#include <emmintrin.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <thread>
#include <utility>

#include "comment_syntax.h"

namespace plugcc {

namespace {

// Just past a closing marker that comes before any opening one in the few hundred bytes from
// `at`, or 0: then a piece starting at `at` most likely starts inside a block comment, and
// would be walked again with the piece before it, while one starting past that marker would
// not. A guess only: where a piece starts changes no result, only what it costs.
size_t past_early_closing_marker(const char* text, size_t len, size_t at) {
  constexpr size_t kLook = 256;
  const size_t stop = len - at > kLook ? at + kLook : len;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (size_t from = at; from < stop;) {
    const void* found = std::memchr(text + from, kApostrophe, stop - from);
    if (found == nullptr) return 0;
    const auto q = static_cast<size_t>(static_cast<const char*>(found) - text);
    if (q > at && opens_block(bytes[q - 1], bytes[q])) return 0;  // an opening marker first
    if (q + 1 < len && closes_block(bytes[q], bytes[q + 1])) return q + 2;
    from = q + 1;
  }
  return 0;
}

}  // namespace

size_t piece_start_from(const char* text, size_t len, size_t from) {
  while (from < len) {
    const void* line_feed = std::memchr(text + from, kLineFeed, len - from);
    if (line_feed == nullptr) break;
    const auto at = static_cast<size_t>(static_cast<const char*>(line_feed) - text) + 1;
    if (at < len && may_start_piece_after_line_feed(static_cast<unsigned char>(text[at]))) {
      const size_t closed = past_early_closing_marker(text, len, at);
      if (closed == 0) return at;
      from = closed;
      continue;
    }
    from = at;
  }
  return len;
}

size_t piece_start_near(const char* text, size_t len, size_t from, size_t reach) {
  if (from >= len) return len;
  // One past the last place within reach, which a cut after a line feed may be.
  const size_t bound = len - from > reach ? from + reach + 1 : len;
  const size_t after_line_feed = piece_start_from(text, bound, from);
  if (after_line_feed < bound || bound == len) return after_line_feed;
  for (size_t at = from; at < len; ++at) {
    if (may_start_piece_inside_line(static_cast<unsigned char>(text[at]))) return at;
  }
  return len;
}

size_t past_line_feed(const char* text, size_t len, size_t from) {
  const void* line_feed = std::memchr(text + from, kLineFeed, len - from);
  return line_feed == nullptr ? len
                              : static_cast<size_t>(static_cast<const char*>(line_feed) - text) + 1;
}

// Sixteen bytes at a time: a text whose lines all hold apostrophes would cost a call of
// memchr for each.
size_t past_closing_marker(const char* text, size_t len, size_t from) {
  // A closing marker: its apostrophe, then its slash.
  const __m128i apostrophe = _mm_set1_epi8(kApostrophe);
  const __m128i slash = _mm_set1_epi8(kSlash);
  size_t at = from;
  for (; at + 17 <= len; at += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + 1));
    const int found = _mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(here, apostrophe), _mm_cmpeq_epi8(next, slash)));
    if (found != 0) {
      return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found))) + 2;
    }
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (; at + 1 < len; ++at) {
    if (closes_block(bytes[at], bytes[at + 1])) return at + 2;
  }
  return 0;
}

namespace {

// Waits a moment for another thread: spinning at first, then giving the core away, since on
// a busy machine the thread waited for may itself be waiting for one.
void wait_a_moment(int& spins) {
  if (spins++ < 64) {
    _mm_pause();
  } else {
    std::this_thread::yield();
  }
}

}  // namespace

void TextEnd::find() {
  constexpr size_t kStretch = size_t{256} << 10;  // a search of a few microseconds
  if (found_.load(std::memory_order_relaxed)) return;
  for (size_t at = known_.load(std::memory_order_relaxed);;) {
    // strnlen reads no further than the terminator's own aligned block.
    const size_t found = strnlen(text_ + at, kStretch);
    at += found;
    if (found < kStretch || at > limit_) {
      known_.store(std::min(at, limit_ + 1), std::memory_order_release);
      found_.store(true, std::memory_order_release);
      return;
    }
    known_.store(at, std::memory_order_release);
  }
}

size_t TextEnd::readable(size_t want) const {
  for (int spins = 0;; wait_a_moment(spins)) {
    const bool found = found_.load(std::memory_order_acquire);
    const size_t known = known_.load(std::memory_order_acquire);
    if (known >= want || found) return known;
  }
}

constexpr size_t kChunk = size_t{128} << 10;  // of a move in place

bool moves_mostly_in_line(const std::vector<PartToMove>& parts, size_t threads) {
  size_t to = 0;
  size_t moved = 0;
  size_t in_line = 0;
  for (const PartToMove& part : parts) {
    if (part.from != to) moved += part.length;
    if (part.from != to && part.from - to < threads * kChunk) in_line += part.length;
    to += part.length;
  }
  return threads > 1 && 2 * in_line > moved;
}

size_t join_in_place(char* buffer, const std::vector<PartToMove>& parts, Crew& crew) {
  struct Chunk {
    size_t from;
    size_t to;
    size_t length;
    size_t first_read;  // the chunks whose sources it writes over: [first_read, last_read)
    size_t last_read;
  };
  std::vector<Chunk> chunks;
  size_t to = 0;
  for (const PartToMove& part : parts) {
    // A part already in place is never read by a later move: those all write after it.
    for (size_t done = 0; done < part.length && part.from != to;) {
      const size_t n = std::min(kChunk, part.length - done);
      chunks.push_back(Chunk{part.from + done, to + done, n, 0, 0});
      done += n;
    }
    to += part.length;
  }
  // Sources and destinations both go up: one forward sweep finds each chunk's readers.
  size_t first = 0;
  for (size_t i = 0; i < chunks.size(); ++i) {
    Chunk& c = chunks[i];
    while (first < i && chunks[first].from + chunks[first].length <= c.to) ++first;
    size_t last = first;
    while (last < i && chunks[last].from < c.to + c.length) ++last;
    c.first_read = first;
    c.last_read = last;
  }
  std::unique_ptr<std::atomic<bool>[]> moved(new std::atomic<bool>[chunks.size()]);
  for (size_t i = 0; i < chunks.size(); ++i) moved[i].store(false, std::memory_order_relaxed);
  // Chunks are taken in order, so every chunk waited for is being moved already.
  crew.for_each(chunks.size(), [&](size_t i) {
    const Chunk& c = chunks[i];
    for (size_t j = c.first_read; j < c.last_read; ++j) {
      for (int spins = 0; !moved[j].load(std::memory_order_acquire);) wait_a_moment(spins);
    }
    std::memmove(buffer + c.to, buffer + c.from, c.length);
    moved[i].store(true, std::memory_order_release);
  });
  return to;
}

bool join_moved_a_little(char* buffer, const std::vector<PartToMove>& parts, Crew& crew,
                         size_t& length) {
  // A part's destination runs over the end of the part before it, by as much as that one
  // moves, and never further: those ends are put aside first, then every part moves at once
  // and its end is put back after it.
  std::vector<size_t> to(parts.size());
  std::vector<size_t> tail(parts.size());
  std::vector<size_t> aside(parts.size() + 1);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) to[i] = to[i - 1] + parts[i - 1].length;
    const size_t shift = parts[i].from - to[i];
    tail[i] = i + 1 < parts.size() ? std::min(shift, parts[i].length) : 0;
    aside[i + 1] = aside[i] + tail[i];
  }
  length = parts.empty() ? 0 : to.back() + parts.back().length;
  if (aside.back() > length / 8 + 1) return false;
  std::unique_ptr<char[]> kept(new (std::nothrow) char[aside.back() + 1]);
  if (kept == nullptr) return false;
  const auto tail_from = [&](size_t i) { return parts[i].from + parts[i].length - tail[i]; };
  crew.for_each(parts.size(), [&](size_t i) {
    if (tail[i] != 0) std::memcpy(kept.get() + aside[i], buffer + tail_from(i), tail[i]);
  });
  crew.for_each(parts.size(), [&](size_t i) {
    const size_t body = parts[i].length - tail[i];
    if (body != 0) std::memmove(buffer + to[i], buffer + parts[i].from, body);
    if (tail[i] != 0) std::memcpy(buffer + to[i] + body, kept.get() + aside[i], tail[i]);
  });
  return true;
}

size_t usable_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<size_t>(count) : 1;
}

SignalsBlocked::SignalsBlocked() {
  sigset_t all;
  sigfillset(&all);
  masked_ = pthread_sigmask(SIG_SETMASK, &all, &before_) == 0;
}

SignalsBlocked::~SignalsBlocked() {
  if (masked_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void for_each_on_crew(size_t threads, size_t count, const std::function<void(size_t)>& work) {
  Crew crew(std::min(threads, count));
  crew.for_each(count, work);
}

Crew::Crew(size_t threads) {
  if (threads <= 1) return;
  const SignalsBlocked blocked;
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

// A throw in one item stops nobody else: it is held until every thread is done with the
// round, and thrown again from run() on the caller's thread.
void Crew::take_items(const std::function<void(size_t)>& work, size_t count) {
  try {
    for (size_t i = next_++; i < count; i = next_++) work(i);
  } catch (...) {
    const std::lock_guard<std::mutex> lock(thrown_mutex_);
    if (!thrown_) thrown_ = std::current_exception();
  }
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
    busy_ = helpers_.size();
    ++round_;
  }
  wake_.notify_all();
  take_items(work, count);
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
  work_ = nullptr;
  lock.unlock();
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
}

void Crew::serve() {
  size_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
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
