#include "output.h"

#include <sys/uio.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "interrupt.h"

namespace cutcomments {
namespace {

// All of `batch`, whatever a short write (a pipe, a signal) leaves; false with errno set.
bool write_all(int fd, iovec* batch, size_t count) {
  while (count > 0) {
    const ssize_t n = ::writev(fd, batch, static_cast<int>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<size_t>(n);
    for (; count > 0 && left >= batch->iov_len; ++batch, --count) left -= batch->iov_len;
    if (count > 0) {
      batch->iov_base = static_cast<char*>(batch->iov_base) + left;
      batch->iov_len -= left;
    }
  }
  return true;
}

// A real program keeps its code in stretches of a line or less, and the kernel's cost per
// piece of a writev is well above a copy of such a piece: short stretches are gathered into
// a buffer, long ones go from the original itself.
constexpr size_t kBatch = 1024;  // IOV_MAX on Linux
constexpr size_t kGathered = size_t{1} << 20;
constexpr size_t kLong = size_t{16} << 10;

// One system call's worth of the output.
struct Batch {
  std::unique_ptr<char[]> gathered;  // only once a short stretch needs it
  iovec pieces[kBatch];
  size_t count = 0;
};

// The stretches of `rewrite` from `next` on into `batch`, as many as fit; the first one
// left out, or kept.size().
size_t fill_batch(const Rewrite& rewrite, size_t next, Batch& batch) {
  const char* text = rewrite.original.data();
  batch.count = 0;
  size_t used = 0;    // bytes of `gathered` holding stretches
  size_t listed = 0;  // bytes of `gathered` already among the pieces
  const auto list_gathered = [&] {
    if (used == listed) return;
    batch.pieces[batch.count++] = iovec{batch.gathered.get() + listed, used - listed};
    listed = used;
  };
  for (; next < rewrite.kept.size(); ++next) {
    const plugcc::Span& s = rewrite.kept[next];
    const size_t length = s.end - s.begin;
    if (length >= kLong) {
      list_gathered();
      batch.pieces[batch.count++] = iovec{const_cast<char*>(text + s.begin), length};
    } else {
      if (used + length > kGathered) break;
      if (!batch.gathered) batch.gathered.reset(new char[kGathered]);
      std::memcpy(batch.gathered.get() + used, text + s.begin, length);
      used += length;
    }
    // Room is left for the gathered bytes listed last.
    if (batch.count + 2 > kBatch) {
      ++next;
      break;
    }
  }
  list_gathered();
  return next;
}

// Batches filled on a thread of their own while the caller writes the one before: the
// copies of the short stretches then cost no time of the writes'.
class BatchRelay {
 public:
  explicit BatchRelay(const Rewrite& rewrite)
      : rewrite_(rewrite), filler_([this] { fill_all(); }) {}
  BatchRelay(const BatchRelay&) = delete;
  BatchRelay& operator=(const BatchRelay&) = delete;
  ~BatchRelay() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    filler_.join();
  }

  // The next batch, null after the last; the caller's until it asks for the next one.
  Batch* next() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (taken_) {  // the one before is written: its slot may be filled again
      full_[reading_] = false;
      reading_ ^= 1;
      taken_ = false;
      changed_.notify_all();
    }
    changed_.wait(lock, [&] { return full_[reading_] || done_ || failed_; });
    if (!full_[reading_] || failed_) return nullptr;
    taken_ = true;
    return &slots_[reading_];
  }
  bool failed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return failed_;
  }

 private:
  void fill_all() {
    size_t next = 0;
    for (size_t slot = 0; next < rewrite_.kept.size(); slot ^= 1) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !full_[slot] || stop_; });
        if (stop_) return;
      }
      try {
        next = fill_batch(rewrite_, next, slots_[slot]);
      } catch (const std::bad_alloc&) {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        changed_.notify_all();
        return;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      full_[slot] = true;
      changed_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

  const Rewrite& rewrite_;
  Batch slots_[2];
  std::mutex mutex_;
  std::condition_variable changed_;
  bool full_[2] = {false, false};
  size_t reading_ = 0;
  bool taken_ = false;
  bool done_ = false;
  bool failed_ = false;
  bool stop_ = false;
  std::thread filler_;  // last: it starts once the rest is made
};

}  // namespace

bool write_rewrite(int fd, const Rewrite& rewrite) {
  if (rewrite.size() >= 4 * kGathered) {
    std::unique_ptr<BatchRelay> relay;
    try {
      relay = std::make_unique<BatchRelay>(rewrite);
    } catch (const std::system_error&) {
      // No thread to be had: the batches are filled between the writes below.
    }
    if (relay) {
      while (Batch* batch = relay->next()) {
        if (!write_all(fd, batch->pieces, batch->count)) return false;
      }
      if (relay->failed()) throw std::bad_alloc();
      return true;
    }
  }
  Batch batch;
  for (size_t next = 0; next < rewrite.kept.size();) {
    next = fill_batch(rewrite, next, batch);
    if (!write_all(fd, batch.pieces, batch.count)) return false;
  }
  return true;
}

bool Output::flush() {
  if (stream_ == nullptr) return true;
  const bool ok = std::fwrite(held_.data(), 1, held_.size(), stream_) == held_.size();
  held_.clear();
  return ok && !std::ferror(stream_);
}

FlushSoon::FlushSoon(std::FILE* stream, std::chrono::milliseconds delay)
    : stream_(stream), delay_(delay) {
  without_interrupts([&] {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // soon() flushes itself.
    }
  });
}

FlushSoon::~FlushSoon() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void FlushSoon::soon() {
  if (!thread_.joinable()) {
    std::fflush(stream_);
    return;
  }
  // Only the call that finds nothing pending wakes the thread: one a flush, not one a piece.
  if (pending_.exchange(true)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  wake_.notify_one();
}

void FlushSoon::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || pending_.load(); });
    if (stop_) return;
    // What comes meanwhile goes out with it.
    if (wake_.wait_for(lock, delay_, [&] { return stop_; })) return;
    // Cleared before the flush: a piece written after it is flushed, or wakes the thread.
    pending_.store(false);
    lock.unlock();
    std::fflush(stream_);
    lock.lock();
  }
}

}  // namespace cutcomments
