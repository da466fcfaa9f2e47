#pragma once
// Pieces of work, found one after the other, done on several threads, whose results are
// handed on in the order the pieces were found, as if they had been done one by one.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "plugins/plug_cut_comments/engine/engine.h"

namespace cutcomments {

using plugcc::usable_cores;  // the cores this process may run on, at least 1

// A table that grows at its end on one thread while other threads use the elements they
// were told about (through InOrder::add); elements never move.
template <class T>
class GrowingTable {
 public:
  static constexpr size_t kChunk = 4096;
  static constexpr size_t kMaxSize = kChunk * 16384;

  GrowingTable() : chunks_(new std::unique_ptr<T[]>[kMaxSize / kChunk]) {}
  // Makes element size() (value-initialised) and counts it; false when the table is full.
  bool grow() {
    if (size_ == kMaxSize) return false;
    if (size_ % kChunk == 0) chunks_[size_ / kChunk].reset(new T[kChunk]());
    ++size_;
    return true;
  }
  T& operator[](size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  size_t size() const { return size_; }  // on the growing thread

 private:
  std::unique_ptr<std::unique_ptr<T[]>[]> chunks_;
  size_t size_ = 0;
};

// The pieces are numbered 0, 1, ... in the order they are added. work(i, slot) runs on one
// of `jobs` threads (`slot`, below `jobs`, says which: no two pieces under way share one);
// publish(i) runs for each piece in order once work(i) has returned, on whichever thread
// finds it due, never two at once, each seeing what the ones before did; after each run of
// publish calls comes idle() on the same thread (what was published can be flushed then).
// Work runs at most `window` pieces ahead of what is published. Once stop() is
// true no piece starts; those under way finish and are published. The workers leave the
// interrupt signals (SIGINT, SIGTERM, SIGHUP) to the calling thread, which, once stop() is
// true, sends them a signal of their own so that a system call they wait in (a FIFO no one
// opens) returns. With one job, each piece is done and published inside add(), on the
// calling thread. `work` and `publish` must not throw.
class InOrder {
 public:
  using Work = std::function<void(size_t piece, size_t slot)>;
  using Publish = std::function<void(size_t piece)>;

  InOrder(size_t jobs, size_t window, Work work, Publish publish, std::function<bool()> stop,
          std::function<void()> idle);
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;
  ~InOrder();

  // The next piece is ready to be worked on (what work() reads of it is written). False,
  // with the piece not taken, when the run stopped or no more pieces fit.
  bool add();
  // No more pieces: returns when every piece taken is published. Called by the destructor
  // if need be.
  void finish();

 private:
  void run_worker(size_t slot);
  void wait_for_workers();
  bool claim(size_t& piece);
  void wait_for_room(size_t piece);
  void publish_due();
  void halt();

  const size_t window_;
  const Work work_;
  const Publish publish_;
  const std::function<bool()> stop_;
  const std::function<void()> idle_;
  GrowingTable<std::atomic<bool>> done_;
  std::atomic<size_t> available_{0};  // pieces added
  std::atomic<size_t> next_{0};       // the first piece not taken
  std::atomic<size_t> published_{0};  // pieces published
  std::atomic<bool> publishing_{false};
  std::atomic<bool> closed_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> idle_workers_{0};
  std::atomic<size_t> room_waiters_{0};
  std::mutex mutex_;                   // only for sleeping and waking
  std::condition_variable work_ready_;  // a piece was added, or no more will be
  std::condition_variable room_;        // what is published moved on
  std::vector<std::thread> threads_;
  int exits_[2] = {-1, -1};  // a pipe: each worker writes a byte to it as it leaves
  bool finished_ = false;
};

}  // namespace cutcomments
