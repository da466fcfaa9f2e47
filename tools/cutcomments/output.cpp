#include "output.h"

#include <sys/uio.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include <thread>

#include "interrupt.h"
#include "plugins/plug_cut_comments/engine/engine.h"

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

// Batches filled ahead on a second thread of the engine's crew while the caller writes the
// one before: the copies of the short stretches then cost no time of the writes'. The writes
// stay on the caller's thread, where a broken pipe's SIGPIPE ends the process as it would
// without the relay (the crew's threads block it) and errno is the caller's. The writer fills
// a batch itself when it needs one that no one is filling, so it never waits for a thread
// the system did not give. Batch k is filled into slot k % 2 once batch k - 2 is written,
// and only after batch k - 1 is filled (where it ends says where k begins).
class BatchRelay {
 public:
  explicit BatchRelay(const Rewrite& rewrite)
      : rewrite_(rewrite), all_filled_(rewrite.kept.empty()) {}
  BatchRelay(const BatchRelay&) = delete;
  BatchRelay& operator=(const BatchRelay&) = delete;

  // Every batch to `fd`, in order; false with errno set when a write fails. Out of memory
  // for a batch throws bad_alloc.
  bool write_to(int fd) {
    const std::thread::id caller = std::this_thread::get_id();
    plugcc::for_each_on_crew(2, 2, [&](size_t) {
      if (std::this_thread::get_id() == caller) {
        write_rest(fd);
      } else {
        fill_ahead();
      }
    });
    // Where the crew's other thread took both items (the filler leaves once all is filled),
    // or the caller's took none, the writes are made now.
    write_rest(fd);
    if (failed_) throw std::bad_alloc();
    return written_all_;
  }

 private:
  // The writes from the first batch not written on; once only.
  void write_rest(int fd) {
    if (stop_) return;
    written_all_ = write_all_batches(fd);
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

  bool write_all_batches(int fd) {
    for (size_t k = written_;; ++k) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        while (filled_ <= k) {
          if (failed_ || all_filled_) return !failed_;
          if (may_fill()) {
            fill_next(lock);
          } else {
            changed_.wait(lock);
          }
        }
      }
      Batch& batch = slots_[k % 2];
      if (!write_all(fd, batch.pieces, batch.count)) return false;
      const std::lock_guard<std::mutex> lock(mutex_);
      written_ = k + 1;
      changed_.notify_all();
    }
  }

  void fill_ahead() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || failed_ || all_filled_ || may_fill(); });
      if (stop_ || failed_ || all_filled_) return;
      fill_next(lock);
    }
  }

  // The next batch may be filled: no one fills one now, and its slot is written out.
  bool may_fill() const { return !filling_ && !all_filled_ && filled_ < written_ + 2; }

  // Fills the next batch, the lock let go meanwhile.
  void fill_next(std::unique_lock<std::mutex>& lock) {
    filling_ = true;
    const size_t k = filled_;
    const size_t from = next_;
    lock.unlock();
    size_t to = from;
    bool ok = true;
    try {
      to = fill_batch(rewrite_, from, slots_[k % 2]);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    lock.lock();
    filling_ = false;
    if (ok) {
      next_ = to;
      filled_ = k + 1;
      all_filled_ = to == rewrite_.kept.size();
    } else {
      failed_ = true;
    }
    changed_.notify_all();
  }

  const Rewrite& rewrite_;
  Batch slots_[2];
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t filled_ = 0;   // batches filled
  size_t written_ = 0;  // batches written
  size_t next_ = 0;     // the first stretch not in a batch filled
  bool filling_ = false;
  bool all_filled_;
  bool failed_ = false;
  bool stop_ = false;  // the writer is done
  bool written_all_ = false;
};

}  // namespace

bool write_rewrite(int fd, const Rewrite& rewrite) {
  if (rewrite.size() >= 4 * kGathered) return BatchRelay(rewrite).write_to(fd);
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
  if (!ok) pass_on_broken_pipe();
  held_.clear();
  return ok && !std::ferror(stream_);
}

}  // namespace cutcomments
