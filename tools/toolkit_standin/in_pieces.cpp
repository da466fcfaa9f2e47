#include "in_pieces.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

namespace standin {
namespace {

// The threads that run the pieces after the first, started as a text first needs them and
// parked between texts. Lives to the end of the process: its threads end with it. (The
// engine's crew belongs to the plug-in; the toolkit it stands for shares no threads with it.)
class Crew {
 public:
  // False when another caller's pieces are running: the caller then runs its own alone.
  bool run(size_t count, void (*work)(void*, size_t), void* context) {
    const std::unique_lock<std::mutex> one_caller(caller_, std::try_to_lock);
    if (!one_caller.owns_lock()) return false;
    start_helpers(count - 1);
    {
      const std::lock_guard<std::mutex> hold(lock_);
      work_ = work;
      context_ = context;
      count_ = count;
      next_ = 1;
      busy_ = helpers_;
      ++round_;
    }
    wake_.notify_all();
    work(context, 0);
    take_pieces(work, context, count);  // those no helper took yet
    std::unique_lock<std::mutex> hold(lock_);
    done_.wait(hold, [this] { return busy_ == 0; });
    return true;
  }

 private:
  // Up to `wanted` helpers in all; fewer where the system starts no more. They start with
  // every signal blocked: the process's signals are for the threads that handle them.
  void start_helpers(size_t wanted) {
    if (helpers_ >= wanted) return;
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    const bool masked = pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
    for (; helpers_ < wanted; ++helpers_) {
      try {
        std::thread(&Crew::serve, this, round_).detach();  // from the next round on
      } catch (const std::exception&) {
        break;
      }
    }
    if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  void take_pieces(void (*work)(void*, size_t), void* context, size_t count) {
    for (size_t k = next_++; k < count; k = next_++) work(context, k);
  }
  void serve(size_t seen) {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
      wake_.wait(hold, [&] { return round_ != seen; });
      seen = round_;
      void (*const work)(void*, size_t) = work_;
      void* const context = context_;
      const size_t count = count_;
      hold.unlock();
      take_pieces(work, context, count);
      hold.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::mutex caller_;  // held by the caller whose pieces run
  std::mutex lock_;
  std::condition_variable wake_;
  std::condition_variable done_;
  size_t helpers_ = 0;
  size_t round_ = 0;
  size_t busy_ = 0;  // helpers not yet done with this round
  void (*work_)(void*, size_t) = nullptr;
  void* context_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
};

}  // namespace

void run_pieces(size_t count, void (*work)(void*, size_t), void* context) {
  static Crew* const crew = new Crew;  // never destroyed: its threads are parked on it
  if (crew->run(count, work, context)) return;
  for (size_t k = 0; k < count; ++k) work(context, k);
}

}  // namespace standin
