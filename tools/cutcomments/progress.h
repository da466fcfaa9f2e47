#pragma once
// A "done of total" line on standard error while many files are treated.
#include <cstddef>

namespace cutcomments {

class Progress {
 public:
  // Shown only for more than kThreshold files and when standard error is a terminal.
  static constexpr size_t kThreshold = 300;

  explicit Progress(size_t total);
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  ~Progress();

  void advance();
  // Wipes the line, so that a message or a result line does not run into it.
  void clear();

 private:
  size_t total_;
  size_t done_ = 0;
  bool shown_ = false;
  bool active_;
};

}  // namespace cutcomments
