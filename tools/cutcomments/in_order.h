#pragma once
// Pieces of work, found one after the other, done on several threads, whose results are
// handed on in the order the pieces were found, as if they had been done one by one.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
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
// finds it due, never two at once, each seeing what the ones before did. What a run of
// publish calls printed is flushed by flush() within `delay`, on a thread that watches the
// run: a report printed never waits for the next one, which may never come (a file that
// hangs), and a flush is not made for each small piece. Work runs at most `window` pieces
// ahead of what is published. Once the run is interrupted (interrupt.h) no piece starts;
// those under way finish and are published. With one job, each piece is done and published
// inside add(). `work`, `publish` and `flush` must not throw.
//
// Every thread is one of the engine's crew, whose threads block every signal: the signal
// lands on the thread that calls run(), whatever it is doing. Its handler makes the
// interrupt pipe readable, which ends every wait that matters: a worker's on a FIFO
// (wait_readable), and the watching thread's, which then wakes the workers that sleep here.
class InOrder {
 public:
  using Work = std::function<void(size_t piece, size_t slot)>;
  using Publish = std::function<void(size_t piece)>;

  InOrder(size_t jobs, size_t window, Work work, Publish publish, std::function<void()> flush,
          std::chrono::milliseconds delay);
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;
  ~InOrder();

  // Runs `produce`, which calls add() for each piece as it finds it, beside the work; returns
  // once every piece taken is published. What `produce` throws is thrown from here then.
  void run(const std::function<void()>& produce);
  // The next piece is ready to be worked on (what work() reads of it is written). False,
  // with the piece not taken, when the run stopped or no more pieces fit. On the thread
  // running `produce` only.
  bool add();

 private:
  void close();
  void run_worker(size_t slot);
  void watch(size_t others);
  void ring();
  void leave();
  void work_on(size_t piece, size_t slot) noexcept { work_(piece, slot); }
  bool claim(size_t& piece);
  void wait_for_room(size_t piece);
  void publish_due() noexcept;
  void flush_soon();
  void halt();

  const size_t jobs_;
  const size_t window_;
  const Work work_;
  const Publish publish_;
  const std::function<void()> flush_;
  const std::chrono::milliseconds delay_;
  GrowingTable<std::atomic<bool>> done_;
  std::atomic<size_t> available_{0};  // pieces added
  std::atomic<size_t> next_{0};       // the first piece not taken
  std::atomic<size_t> published_{0};  // pieces published
  std::atomic<bool> publishing_{false};
  std::atomic<bool> closed_{false};
  std::atomic<bool> stopping_{false};
  std::atomic<bool> flush_pending_{false};
  std::atomic<size_t> idle_workers_{0};
  std::atomic<size_t> room_waiters_{0};
  std::atomic<size_t> workers_{0};    // workers under way
  std::atomic<size_t> left_{0};       // the producer and the workers that have left
  std::mutex mutex_;                   // only for sleeping and waking
  std::condition_variable work_ready_;  // a piece was added, or no more will be
  std::condition_variable room_;        // what is published moved on
  // The watching thread's bell: a byte when a flush is asked for, and when the producer or a
  // worker leaves. -1 without one: then each run of publish calls is flushed at once.
  int bell_[2] = {-1, -1};
};

}  // namespace cutcomments
