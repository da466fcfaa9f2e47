#include "in_order.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace cutcomments {
namespace {

class Pieces {
 public:
  Pieces(size_t count, size_t jobs, const std::function<void(size_t, size_t)>& work,
         const std::function<bool()>& stop)
      : count_(count), window_(std::max<size_t>(64, 16 * jobs)), work_(work), stop_(stop),
        done_(count, false) {}

  // A worker's loop: take the next piece while there is room ahead of what is published.
  void work(size_t slot) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      room_.wait(lock, [&] { return stopping_ || next_ == count_ || next_ < published_ + window_; });
      if (stopping_ || next_ == count_) return;
      if (stop_()) {
        stopping_ = true;
        ready_.notify_all();  // the publisher may be waiting for a piece no one will take
        room_.notify_all();
        return;
      }
      const size_t i = next_++;
      lock.unlock();
      work_(i, slot);
      lock.lock();
      done_[i] = true;
      ready_.notify_all();
    }
  }

  // Waits until piece `i` is done (true) or will never start (false).
  bool wait_for(size_t i) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return done_[i] || (stopping_ && i >= next_); });
    return done_[i];
  }

  void published(size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    published_ = i + 1;
    room_.notify_all();
  }

  void stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    ready_.notify_all();
    room_.notify_all();
  }

 private:
  const size_t count_;
  const size_t window_;
  const std::function<void(size_t, size_t)>& work_;
  const std::function<bool()>& stop_;
  std::mutex mutex_;
  std::condition_variable room_;   // a worker may take the next piece
  std::condition_variable ready_;  // a piece is done, or the run stops
  std::vector<bool> done_;
  size_t next_ = 0;       // the first piece not taken
  size_t published_ = 0;  // pieces published
  bool stopping_ = false;
};

}  // namespace

size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

void run_in_order(size_t count, size_t jobs, const std::function<void(size_t, size_t)>& work,
                  const std::function<void(size_t)>& publish,
                  const std::function<bool()>& stop) {
  jobs = std::min(jobs, count);
  Pieces pieces(count, jobs, work, stop);
  std::vector<std::thread> threads;
  if (jobs > 1) {
    try {
      for (size_t slot = 0; slot < jobs; ++slot) {
        threads.emplace_back([&pieces, slot] { pieces.work(slot); });
      }
    } catch (const std::system_error&) {
      // Fewer threads than asked for still do all the work.
    }
  }
  if (threads.empty()) {
    for (size_t i = 0; i < count && !stop(); ++i) {
      work(i, 0);
      publish(i);
    }
    return;
  }
  for (size_t i = 0; i < count && pieces.wait_for(i); ++i) {
    publish(i);
    pieces.published(i);
  }
  pieces.stop();
  for (std::thread& t : threads) t.join();
}

}  // namespace cutcomments
