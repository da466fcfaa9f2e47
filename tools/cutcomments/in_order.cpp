#include "in_order.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "interrupt.h"

namespace cutcomments {

// No thread waits for another's piece: whoever finishes a piece publishes every piece that
// is due, unless another thread is doing so already, which then sees it (the flag and the
// marks are sequentially consistent: a piece marked done before a failed claim of the flag
// is seen by the holder's check after it lets the flag go). A thread sleeps only when no
// piece is left to take, or when it ran a window ahead of what is published; the one who
// changes that wakes it, and looks whether anyone sleeps before taking the mutex.
//
// The run's threads take their items in order (producer, workers, watch), so that where the
// system gives fewer threads than asked for, none waits for an item that is not under way:
// the producer waits for no one, a worker only for pieces others have taken, and the watch,
// taken last, for items all under way or done.

namespace {

bool interrupted() { return interrupt_signal() != 0; }

}  // namespace

InOrder::InOrder(size_t jobs, size_t window, Work work, Publish publish,
                 std::function<void()> flush, std::chrono::milliseconds delay)
    : jobs_(std::max<size_t>(1, jobs)), window_(std::max<size_t>(1, window)),
      work_(std::move(work)), publish_(std::move(publish)), flush_(std::move(flush)),
      delay_(delay) {
  if (::pipe2(bell_, O_CLOEXEC | O_NONBLOCK) != 0) bell_[0] = bell_[1] = -1;
}

InOrder::~InOrder() {
  for (const int fd : bell_) {
    if (fd >= 0) ::close(fd);
  }
}

void InOrder::run(const std::function<void()>& produce) {
  const size_t workers = jobs_ > 1 ? jobs_ : 0;
  const size_t others = 1 + workers;
  const size_t items = others + (bell_[0] >= 0 ? 1 : 0);
  plugcc::for_each_on_crew(items, items, [&](size_t item) {
    if (item == 0) {
      try {
        produce();
      } catch (...) {
        close();
        leave();
        throw;
      }
      close();
      leave();
    } else if (item <= workers) {
      run_worker(item - 1);
      leave();
    } else {
      watch(others);
    }
  });
  publish_due();  // every piece taken is done: whatever is left is due
}

bool InOrder::add() {
  if (stopping_.load() || interrupted()) {
    halt();
    return false;
  }
  if (!done_.grow()) return false;
  const size_t piece = done_.size() - 1;
  if (jobs_ == 1) {
    work_on(piece, 0);
    publish_(piece);
    flush_soon();
    published_.store(piece + 1);
    available_.store(piece + 1);
    return true;
  }
  // A sleeping worker is woken only when no one is awake to take the piece, or when the
  // ones awake fall behind: a wake costs the adding thread more than a piece. A worker not
  // yet under way takes what it finds once it is.
  constexpr size_t kBacklog = 16;
  const size_t backlog = available_.fetch_add(1) + 1 - next_.load();
  const size_t sleeping = idle_workers_.load();
  if (sleeping == workers_.load() || (sleeping > 0 && backlog >= kBacklog)) {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ready_.notify_one();
  }
  return true;
}

void InOrder::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_.store(true);
  work_ready_.notify_all();
}

void InOrder::ring() {
  const char byte = 1;
  // A full pipe holds bytes the watch has yet to read: it wakes anyway.
  while (::write(bell_[1], &byte, 1) < 0 && errno == EINTR) {
  }
}

void InOrder::leave() {
  left_.fetch_add(1);
  if (bell_[1] >= 0) ring();
}

// Until the producer and every worker have left, on a thread of its own: flushes what was
// published once `delay` has passed since the first publish that asked for it, and on an
// interrupt wakes the workers that sleep (those that wait on a file see the interrupt pipe
// themselves).
void InOrder::watch(size_t others) {
  using Clock = std::chrono::steady_clock;
  bool flush_planned = false;
  Clock::time_point due;
  while (left_.load() < others) {
    int timeout = -1;
    if (flush_planned) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }
    Waited waited = Waited::interrupted;
    if (!interrupted()) waited = wait_for(bell_[0], timeout);
    if (waited == Waited::interrupted) {
      if (!stopping_.load()) halt();
      // The interrupt pipe stays readable: only the bell is watched from now on.
      pollfd bell{bell_[0], POLLIN, 0};
      waited = ::poll(&bell, 1, timeout) == 0 ? Waited::timed_out : Waited::readable;
    }
    if (waited == Waited::readable) {
      char bytes[64];
      [[maybe_unused]] const ssize_t n = ::read(bell_[0], bytes, sizeof bytes);
    }
    if (!flush_planned && flush_pending_.load()) {
      flush_planned = true;
      due = Clock::now() + delay_;
    }
    if (flush_planned && Clock::now() >= due) {
      // Cleared before the flush: what is published after it asks for the next one.
      flush_pending_.store(false);
      flush_planned = false;
      flush_();
    }
  }
}

void InOrder::run_worker(size_t slot) {
  workers_.fetch_add(1);
  for (;;) {
    if (stopping_.load() || interrupted()) {
      halt();
      break;
    }
    size_t piece;
    if (!claim(piece)) break;
    if (piece >= published_.load() + window_) wait_for_room(piece);
    work_on(piece, slot);
    done_[piece].store(true);
    publish_due();
  }
  workers_.fetch_sub(1);
}

// Takes the next piece, sleeping while there is none; false when none will come.
bool InOrder::claim(size_t& piece) {
  for (;;) {
    size_t next = next_.load();
    if (next < available_.load()) {
      if (next_.compare_exchange_weak(next, next + 1)) {
        piece = next;
        return true;
      }
      continue;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    idle_workers_.fetch_add(1);
    work_ready_.wait(lock, [&] {
      return next_.load() < available_.load() || closed_.load() || stopping_.load();
    });
    idle_workers_.fetch_sub(1);
    if (stopping_.load()) return false;
    if (closed_.load() && next_.load() >= available_.load()) return false;
  }
}

// The piece lies too far ahead of what is published: sleeps until it does not, or the run
// stops (the piece is still done then: the work sees the stop itself).
void InOrder::wait_for_room(size_t piece) {
  std::unique_lock<std::mutex> lock(mutex_);
  room_waiters_.fetch_add(1);
  room_.wait(lock, [&] { return stopping_.load() || piece < published_.load() + window_; });
  room_waiters_.fetch_sub(1);
}

void InOrder::publish_due() noexcept {
  for (;;) {
    if (publishing_.exchange(true)) return;  // the holder will see what is done
    const size_t first = published_.load();
    const size_t available = available_.load();
    size_t p = first;
    while (p < available && done_[p].load()) publish_(p++);
    if (p != first) {
      flush_soon();
      published_.store(p);
    }
    publishing_.store(false);
    if (p != first && room_waiters_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      room_.notify_all();
    }
    // A piece done while the flag was held, after the check above, is published now.
    if (p == available_.load() || !done_[p].load()) return;
  }
}

// Only the call that finds nothing pending rings: one wake a flush, not one a piece.
void InOrder::flush_soon() {
  if (bell_[1] < 0) {
    flush_();
  } else if (!flush_pending_.exchange(true)) {
    ring();
  }
}

void InOrder::halt() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_.store(true);
  work_ready_.notify_all();
  room_.notify_all();
}

}  // namespace cutcomments
