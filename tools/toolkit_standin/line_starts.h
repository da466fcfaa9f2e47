#pragma once
// Where each line of a text starts, kept up to date through edits as an editor control keeps
// it: the starts lie in a split vector, and those after its gap hold back the shift the
// edits made there, as one pending step: the starts after the gap are stored less the step.
// An edit at the gap changes the step alone; moving the gap carries the step over the starts
// it passes, in the same pass that moves them. So a run of edits from the end of a text to
// its start costs what the edits touch plus one pass over the lines, not a recount of the
// lines behind each edit.
#include <cstddef>
#include <cstdint>

#include "split_vector.h"

namespace standin {

class LineStarts {
 public:
  LineStarts() { reset(); }

  // A text of one line.
  void reset();

  size_t lines() const { return starts_.size(); }
  size_t start(size_t line) const {
    const size_t before = starts_.first_length();
    if (line < before) return static_cast<size_t>(starts_.first_part()[line]);
    return static_cast<size_t>(starts_.second_part()[line - before] + step_);
  }
  // The line holding `pos`: the last that starts at or before it. Found from the line found
  // the time before, as edits in a row lie close together.
  size_t line_of(size_t pos) const;

  // The starts of lines [first, first + removed) give way to `added` new starts, which
  // `fill(uint64_t* out)` writes in order, and every line after them moves by `shift` bytes
  // (a wrapped negative value moves back).
  template <class Fill>
  void replace(size_t first, size_t removed, size_t added, Fill fill, uint64_t shift) {
    // The gap goes to the end of the removed starts, those it passes stored as after it or
    // before it; the removed ones then join the gap, the new ones are written before it.
    starts_.move_gap_adding(first + removed, uint64_t{0} - step_);
    starts_.erase(first, removed);
    starts_.insert_filled(first, added, fill);
    step_ += shift;
  }

 private:
  // The starts just before the gap looked at first, and where a walk from the line found
  // before gives up for halving.
  static constexpr size_t kNear = 8;
  static constexpr int kWalk = 8;

  // The line holding `pos`, the lines before `low` starting at or before it and those from
  // `high` on after it.
  size_t halve(size_t pos, size_t low, size_t high) const;

  SplitVector<uint64_t> starts_;
  uint64_t step_ = 0;  // owed by the starts after the gap; modulo 2^64, a wrapped addition
  mutable size_t last_found_ = 0;  // a hint only: any line will do
};

}  // namespace standin
