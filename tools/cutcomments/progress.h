#pragma once
// A "done of total" line on standard error while many files are treated.
#include <atomic>
#include <cstddef>

namespace cutcomments {

class Progress {
 public:
  // Shown only for more than kThreshold files and when standard error is a terminal.
  static constexpr size_t kThreshold = 300;

  // The total grows as files are found (found() may run on another thread than the rest).
  Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  void found(size_t total) { total_.store(total); }
  void advance();
  // Wipes the line, so that a message or a result line does not run into it.
  void clear();

 private:
  std::atomic<size_t> total_{0};
  size_t done_ = 0;
  bool shown_ = false;
  bool terminal_;
};

}  // namespace cutcomments
