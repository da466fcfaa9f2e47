#include "line_starts.h"

namespace standin {

void LineStarts::reset() {
  starts_.clear();
  const uint64_t zero = 0;
  starts_.insert(0, &zero, 1);
  step_line_ = 0;
  step_ = 0;
}

size_t LineStarts::line_of(size_t pos) const {
  size_t low = 0;  // starts at or before pos
  size_t high = lines();
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (start(middle) <= pos) {
      low = middle;
    } else {
      high = middle;
    }
  }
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

void LineStarts::replace(size_t first, size_t removed, const uint64_t* values, size_t added,
                         uint64_t shift) {
  settle_step(first);
  starts_.erase(first, removed);
  starts_.insert(first, values, added);  // already where they stand: they owe no step
  step_line_ = first + added;
  step_ += shift;
}

}  // namespace standin
