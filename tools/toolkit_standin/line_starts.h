#pragma once
// Where each line of a text starts, kept up to date through edits as an editor control keeps
// it: the starts lie in a split vector, and the shift an edit gives every later line is
// held back as one pending step, carried over the lines between one edit and the next. So a
// run of edits from the end of a text to its start costs what the edits touch plus one pass
// over the lines, not a recount of the lines behind each edit.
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
    const uint64_t stored = starts_[line];
    return static_cast<size_t>(line >= step_line_ ? stored + step_ : stored);
  }
  // The line holding `pos`: the last that starts at or before it. Found from the line found
  // the time before, as edits in a row lie close together.
  size_t line_of(size_t pos) const;

  // The starts of lines [first, first + removed) give way to `added` new starts, which
  // `fill(uint64_t* out)` writes in order, and every line after them moves by `shift` bytes
  // (a wrapped negative value moves back).
  template <class Fill>
  void replace(size_t first, size_t removed, size_t added, Fill fill, uint64_t shift) {
    settle_step(first);
    starts_.erase(first, removed);
    starts_.insert_filled(first, added, fill);  // where they stand: they owe no step
    step_line_ = first + added;
    step_ += shift;
  }

 private:
  // Brings the pending step to `line`: the lines from `line` on hold it, those before do not.
  void settle_step(size_t line);

  SplitVector<uint64_t> starts_;
  size_t step_line_ = 0;  // lines from here on still owe `step_`
  uint64_t step_ = 0;     // modulo 2^64, so that a shift back is a wrapped addition
  mutable size_t last_found_ = 0;  // a hint only: any line will do
};

}  // namespace standin
