/*
 * Keeps one counter line on standard error, redrawn in place as advance() counts files, and wiped
 * by clear() only if drawn.
 */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace cutcomments {

Progress::Progress() : terminal_(::isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { clear(); }

void Progress::advance() {
  ++done_;
  const size_t total = total_.load();
  if (!terminal_ || total <= kThreshold) return;
  if (done_ % 16 != 0 && done_ != total) return;  // a terminal redraw costs more than a file
  // Output already buffered for standard output goes out before the counter is drawn.
  std::fflush(stdout);
  std::fprintf(stderr, "\rcutcomments: %zu/%zu files", done_, total);
  shown_ = true;
}

void Progress::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  shown_ = false;
}

}  // namespace cutcomments
