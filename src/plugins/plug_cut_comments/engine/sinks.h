#pragma once
// Where the walk hands the stretches it keeps (keep(begin, end), 0-based and half-open) when
// they are listed: the block pass's, and the line pass's mapped back through them onto the
// input, as the two passes go.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine.h"

namespace plugcc {

// Records the stretches it is given, joined where they touch, and writes nothing.
class SpanSink {
 public:
  explicit SpanSink(std::vector<Span>& kept) : kept_(kept) {}
  void keep(size_t begin, size_t end) {
    if (end <= begin) return;
    if (!append_span(kept_, Span{begin, end})) failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  std::vector<Span>& kept_;
  bool failed_ = false;
};

// The block pass's kept stretches, waiting for the line pass's stretches (of the text the
// block pass leaves) to be mapped back onto the input as they come, in order. Only the
// stretches the line pass has not passed yet are held.
class StretchQueue {
 public:
  StretchQueue() : recorder_(spans_) {}
  SpanSink& recorder() { return recorder_; }  // where the block pass records its stretches
  bool failed() const { return recorder_.failed(); }

  // Appends [begin, end) of the text between the passes, as stretches of the input, to `out`.
  void map_back(size_t begin, size_t end, SpanSink& out) {
    // A failed run is only walked to its end: stretches the recorder could not keep are gone.
    while (begin < end && head_ < spans_.size()) {
      const Span& s = spans_[head_];
      const size_t s_end = head_offset_ + (s.end - s.begin);  // where it ends between passes
      if (s_end <= begin) {  // passed: never asked for again
        head_offset_ = s_end;
        ++head_;
        continue;
      }
      const size_t upto = std::min(end, s_end);
      out.keep(s.begin + (begin - head_offset_), s.begin + (upto - head_offset_));
      begin = upto;
    }
    constexpr size_t kCompactAt = 4096;
    if (head_ >= kCompactAt && head_ * 2 >= spans_.size()) {  // moves at most what it drops
      spans_.erase(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

 private:
  std::vector<Span> spans_;
  SpanSink recorder_;
  size_t head_ = 0;         // the first stretch the line pass may still ask for
  size_t head_offset_ = 0;  // where it starts in the text between the passes
};

// A line pass's sink that records the stretches of the input its stretches stand for.
class MappedSpans {
 public:
  MappedSpans(StretchQueue& queue, std::vector<Span>& kept) : queue_(queue), out_(kept) {}
  void keep(size_t begin, size_t end) { queue_.map_back(begin, end, out_); }
  bool failed() const { return queue_.failed() || out_.failed(); }

 private:
  StretchQueue& queue_;
  SpanSink out_;
};

}  // namespace plugcc
