#include "in_order.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "interrupt.h"

namespace cutcomments {

// No thread waits for another's piece: whoever finishes a piece publishes every piece that
// is due, unless another thread is doing so already, which then sees it (the flag and the
// marks are sequentially consistent: a piece marked done before a failed claim of the flag
// is seen by the holder's check after it lets the flag go). A thread sleeps only when no
// piece is left to take, or when it ran a window ahead of what is published; the one who
// changes that wakes it, and looks whether anyone sleeps before taking the mutex.

namespace {

// Sent to the workers when the run stops; its handler does nothing, and is installed
// without SA_RESTART, so that the system call the worker waits in returns EINTR.
int wake_signal() { return SIGRTMIN; }

extern "C" void on_wake(int) {}

void install_wake_handler() {
  struct sigaction action {};
  action.sa_handler = on_wake;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  ::sigaction(wake_signal(), &action, nullptr);
}

}  // namespace

InOrder::InOrder(size_t jobs, size_t window, Work work, Publish publish,
                 std::function<bool()> stop, std::function<void()> idle)
    : window_(std::max<size_t>(1, window)), work_(std::move(work)),
      publish_(std::move(publish)), stop_(std::move(stop)), idle_(std::move(idle)) {
  if (jobs <= 1 || ::pipe2(exits_, O_CLOEXEC) != 0) return;
  install_wake_handler();
  without_interrupts([&] {
    try {
      for (size_t slot = 0; slot < jobs; ++slot) {
        threads_.emplace_back([this, slot] {
          run_worker(slot);
          const char left = 1;
          while (::write(exits_[1], &left, 1) < 0 && errno == EINTR) {
          }
        });
      }
    } catch (const std::system_error&) {
      // Fewer threads than asked for still do all the work; none, and add() does it.
    }
  });
}

InOrder::~InOrder() {
  finish();
  for (const int fd : exits_) {
    if (fd >= 0) ::close(fd);
  }
}

bool InOrder::add() {
  if (stopping_.load() || stop_()) {
    halt();
    return false;
  }
  if (!done_.grow()) return false;
  const size_t piece = done_.size() - 1;
  if (threads_.empty()) {
    work_(piece, 0);
    publish_(piece);
    idle_();
    published_.store(piece + 1);
    available_.store(piece + 1);
    return true;
  }
  // A sleeping worker is woken only when no one is awake to take the piece, or when the
  // ones awake fall behind: a wake costs the adding thread more than a piece.
  constexpr size_t kBacklog = 16;
  const size_t backlog = available_.fetch_add(1) + 1 - next_.load();
  const size_t sleeping = idle_workers_.load();
  if (sleeping == threads_.size() || (sleeping > 0 && backlog >= kBacklog)) {
    std::lock_guard<std::mutex> lock(mutex_);
    work_ready_.notify_one();
  }
  return true;
}

void InOrder::finish() {
  if (finished_) return;
  finished_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.store(true);
    work_ready_.notify_all();
  }
  wait_for_workers();
  for (std::thread& t : threads_) t.join();
  publish_due();  // every piece taken is done: whatever is left is due
}

// Until every worker has left. An interrupt ends the wait in poll() (this thread takes the
// interrupt signals); from then on the workers still there are woken, again every few
// milliseconds, in case one was not yet in the system call it then waited in.
void InOrder::wait_for_workers() {
  size_t left = 0;
  while (left < threads_.size()) {
    const bool stopping = stop_();
    if (stopping) {
      halt();
      for (std::thread& t : threads_) ::pthread_kill(t.native_handle(), wake_signal());
    }
    pollfd exits{exits_[0], POLLIN, 0};
    if (::poll(&exits, 1, stopping ? 20 : -1) > 0) {
      char bytes[64];
      const ssize_t n = ::read(exits_[0], bytes, sizeof bytes);
      if (n > 0) left += static_cast<size_t>(n);
    }
  }
}

void InOrder::run_worker(size_t slot) {
  for (;;) {
    if (stopping_.load() || stop_()) {
      halt();
      return;
    }
    size_t piece;
    if (!claim(piece)) return;
    if (piece >= published_.load() + window_) wait_for_room(piece);
    work_(piece, slot);
    done_[piece].store(true);
    publish_due();
  }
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

void InOrder::publish_due() {
  for (;;) {
    if (publishing_.exchange(true)) return;  // the holder will see what is done
    const size_t first = published_.load();
    const size_t available = available_.load();
    size_t p = first;
    while (p < available && done_[p].load()) publish_(p++);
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
    if (p == available_.load() || !done_[p].load()) return;
  }
}

void InOrder::halt() {
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_.store(true);
  work_ready_.notify_all();
  room_.notify_all();
}

}  // namespace cutcomments
