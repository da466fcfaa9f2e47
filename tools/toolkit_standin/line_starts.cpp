#include "line_starts.h"

#include <algorithm>

namespace standin {

void LineStarts::reset() {
  starts_.clear();
  const uint64_t zero = 0;
  starts_.insert(0, &zero, 1);
  step_ = 0;
}

size_t LineStarts::line_of(size_t pos) const {
  // The gap is where the last edit was, and edits in a row lie close together: the line
  // asked for is mostly one of the few that start just before the gap, found by counting
  // those that start after `pos`, without a branch to guess.
  const size_t before = starts_.first_length();
  const uint64_t* const part = starts_.first_part();
  if (before >= kNear && part[before - kNear] <= pos &&
      (before == lines() || start(before) > pos)) {
    size_t later = 0;
    for (size_t i = before - kNear + 1; i < before; ++i) later += part[i] > pos ? 1 : 0;
    return before - 1 - later;
  }
  // Else a few lines walked from the last line found; line 0 starts at 0, so a walk back
  // ends there at the latest.
  size_t line = std::min(last_found_, lines() - 1);
  for (int walked = 0; walked < kWalk; ++walked) {
    if (start(line) > pos) {
      --line;
    } else if (line + 1 < lines() && start(line + 1) <= pos) {
      ++line;
    } else {
      last_found_ = line;
      return line;
    }
  }
  // Further off: bounds galloping out from there, then halved.
  if (start(line) <= pos) {
    size_t high = lines();
    size_t low = line;
    for (size_t step = 1; low + step < high; step *= 2) {
      if (start(low + step) > pos) {
        high = low + step;
        break;
      }
      low += step;
    }
    return halve(pos, low, high);
  }
  size_t low = 0;
  size_t high = line;
  for (size_t step = 1; step <= high; step *= 2) {
    if (start(high - step) <= pos) {
      low = high - step;
      break;
    }
    high -= step;
  }
  return halve(pos, low, high);
}

size_t LineStarts::halve(size_t pos, size_t low, size_t high) const {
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

}  // namespace standin
