#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace cutcomments {

Progress::Progress(size_t total)
    : total_(total), active_(total > kThreshold && ::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { clear(); }

void Progress::advance() {
  ++done_;
  if (!active_) return;
  if (done_ % 16 != 0 && done_ != total_) return;  // a terminal redraw costs more than a file
  std::fflush(stdout);
  std::fprintf(stderr, "\rcutcomments: %zu/%zu files", done_, total_);
  shown_ = true;
}

void Progress::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  shown_ = false;
}

}  // namespace cutcomments
