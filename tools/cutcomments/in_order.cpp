#include "in_order.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace cutcomments {
namespace {

// No thread waits for another's piece: whoever finishes a piece publishes every piece that
// is due, unless another thread is doing so already, which then sees it (the flag and the
// done marks are sequentially consistent: a piece marked done before a failed claim of
// the flag is seen by the holder's check after it lets the flag go). Only a worker that
// ran a window ahead of what is published sleeps.
class Pieces {
 public:
  Pieces(size_t count, size_t jobs, const std::function<void(size_t, size_t)>& work,
         const std::function<void(size_t)>& publish, const std::function<bool()>& stop,
         const std::function<void()>& idle)
      : count_(count), window_(std::max<size_t>(64, 16 * jobs)), work_(work),
        publish_(publish), stop_(stop), idle_(idle), done_(new std::atomic<bool>[count]) {
    for (size_t i = 0; i < count; ++i) done_[i].store(false, std::memory_order_relaxed);
  }

  // A worker's loop: take the next piece, do it, publish what is due.
  void work(size_t slot) {
    for (;;) {
      if (stopping_.load() || stop_()) {
        halt();
        return;
      }
      const size_t i = next_.fetch_add(1);
      if (i >= count_) return;
      if (i >= published_.load() + window_) wait_for_room(i);
      work_(i, slot);
      done_[i].store(true);
      publish_due();
    }
  }

  // Publishes the pieces that are due, unless another thread is at it.
  void publish_due() {
    for (;;) {
      if (publishing_.exchange(true)) return;  // the holder will see what is done
      size_t p = published_.load();
      const size_t first = p;
      while (p < count_ && done_[p].load()) publish_(p++);
      if (p != first) {
        idle_();
        published_.store(p);
      }
      publishing_.store(false);
      if (p != first && room_waiters_.load() > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        room_.notify_all();
      }
      // A piece done while the flag was held, after the check above, is published now.
      if (p == count_ || !done_[p].load()) return;
    }
  }

  // No piece starts from now on; workers waiting for room wake and finish theirs.
  void halt() {
    stopping_.store(true);
    std::lock_guard<std::mutex> lock(mutex_);
    room_.notify_all();
  }

 private:
  // Piece `i` was taken but lies too far ahead of what is published: sleeps until it does
  // not, or the run stops (the piece is still done then: the work sees the stop itself).
  void wait_for_room(size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_waiters_.fetch_add(1);
    room_.wait(lock, [&] { return stopping_.load() || i < published_.load() + window_; });
    room_waiters_.fetch_sub(1);
  }

  const size_t count_;
  const size_t window_;
  const std::function<void(size_t, size_t)>& work_;
  const std::function<void(size_t)>& publish_;
  const std::function<bool()>& stop_;
  const std::function<void()>& idle_;
  std::unique_ptr<std::atomic<bool>[]> done_;
  std::atomic<size_t> next_{0};       // the first piece not taken (may pass count_)
  std::atomic<size_t> published_{0};  // pieces published
  std::atomic<bool> publishing_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> room_waiters_{0};
  std::mutex mutex_;
  std::condition_variable room_;  // what is published moved on, or the run stops
};

}  // namespace

size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<size_t>(std::max(1, CPU_COUNT(&set)));
}

void run_in_order(size_t count, size_t jobs, const std::function<void(size_t, size_t)>& work,
                  const std::function<void(size_t)>& publish, const std::function<bool()>& stop,
                  const std::function<void()>& idle) {
  jobs = std::max<size_t>(1, std::min(jobs, count));
  Pieces pieces(count, jobs, work, publish, stop, idle);
  std::vector<std::thread> threads;
  try {
    for (size_t slot = 1; slot < jobs; ++slot) {
      threads.emplace_back([&pieces, slot] { pieces.work(slot); });
    }
  } catch (const std::system_error&) {
    // Fewer threads than asked for still do all the work.
  }
  pieces.work(0);
  for (std::thread& t : threads) t.join();
  pieces.publish_due();  // every piece taken is done: whatever is left is due
}

}  // namespace cutcomments
