#include "line_starts.h"

#include <algorithm>

namespace standin {

void LineStarts::reset() {
  starts_.clear();
  const uint64_t zero = 0;
  starts_.insert(0, &zero, 1);
  step_line_ = 0;
  step_ = 0;
}

size_t LineStarts::line_of(size_t pos) const {
  // Bounds galloping out from the last line found, then halved.
  size_t low = 0;  // starts at or before pos
  size_t high = lines();
  const size_t hint = std::min(last_found_, lines() - 1);
  if (start(hint) <= pos) {
    low = hint;
    for (size_t step = 1; low + step < high; step *= 2) {
      if (start(low + step) > pos) {
        high = low + step;
        break;
      }
      low += step;
    }
  } else {
    high = hint;
    for (size_t step = 1; step <= high; step *= 2) {
      if (start(high - step) <= pos) {
        low = high - step;
        break;
      }
      high -= step;
    }
  }
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (start(middle) <= pos) {
      low = middle;
    } else {
      high = middle;
    }
  }
  last_found_ = low;
  return low;
}

void LineStarts::settle_step(size_t line) {
  if (step_ == 0) {
    step_line_ = line;
    return;
  }
  // Only the lines between the step's place and `line` change hands.
  for (size_t i = step_line_; i < line; ++i) starts_[i] += step_;
  for (size_t i = line; i < step_line_; ++i) starts_[i] -= step_;
  step_line_ = line;
}

}  // namespace standin
