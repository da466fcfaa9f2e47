#pragma once
// Where the stop-by-stop walks hand the stretches they keep (keep(begin, end), 0-based and
// half-open): written into a buffer, listed, or both; and the line pass's stretches mapped
// back through the block pass's onto the input, as the two passes go.
#include <emmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine.h"

namespace plugcc {

// Copies `n` bytes, sizeof(Word) to twice that, as two words that may overlap, both read
// before either is written.
template <class Word>
inline void move_as_two_words(char* to, const char* from, size_t n) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof head);
  std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
  std::memcpy(to, &head, sizeof head);
  std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// Copies `n` bytes from `from` down to `to` (to < from; the two may overlap). Most stretches
// a pass keeps are a line or less: they are copied here, without a call; long ones go to
// memmove. Every load that a store could overwrite is made before that store.
inline void move_down(char* to, const char* from, size_t n) {
  if (n > 256) {
    std::memmove(to, from, n);
  } else if (n >= 16) {
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + n - 16));
    for (size_t i = 0; i + 16 < n; i += 16) {  // each store lies below every later load
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), chunk);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), tail);
  } else if (n >= 8) {
    move_as_two_words<uint64_t>(to, from, n);
  } else if (n >= 4) {
    move_as_two_words<uint32_t>(to, from, n);
  } else if (n > 0) {
    const char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

// Writes the kept stretches into one buffer sized once: a result is never longer than its
// text. Stretches that touch are joined before they are written, so a run of literals costs
// one copy, not one per literal. The buffer may be the text itself: every stretch moves
// towards the front, behind all the pass still reads, and one already where it belongs is
// not copied at all.
class BufferSink {
 public:
  BufferSink(const unsigned char* text, char* out) : text_(text), out_(out) {}
  void keep(size_t begin, size_t end) {
    if (end <= begin) return;
    if (begin != pending_end_) {
      write_pending();
      pending_begin_ = begin;
    }
    pending_end_ = end;
    // A long run is written while the walk has it in cache, not after the walk moved on.
    if (pending_end_ - pending_begin_ >= kWriteAt) write_pending();
  }
  // What has been kept so far, to take back what is kept after it. Only for a sink that
  // writes into a buffer of its own: taken-back bytes may already stand in it.
  struct Mark {
    size_t length;
  };
  Mark mark() {
    write_pending();
    return Mark{length_};
  }
  void rollback(Mark mark) {
    pending_begin_ = pending_end_ = 0;
    length_ = mark.length;
  }

  // Bytes kept so far, written or not.
  size_t size() const { return length_ + (pending_end_ - pending_begin_); }
  // Writes what is still pending: then all size() bytes stand in the buffer.
  void flush() { write_pending(); }
  // The same, once nothing more is kept: the length is final from here on.
  size_t finish() {
    write_pending();
    return length_;
  }

 private:
  static constexpr size_t kWriteAt = size_t{256} << 10;

  void write_pending() {
    const size_t n = pending_end_ - pending_begin_;
    if (n == 0) return;
    char* to = out_ + length_;
    const auto* from = reinterpret_cast<const char*>(text_) + pending_begin_;
    if (to != from) move_down(to, from, n);
    length_ += n;
    pending_begin_ = pending_end_ = 0;
  }

  const unsigned char* text_;
  char* out_;
  size_t length_ = 0;
  size_t pending_begin_ = 0;
  size_t pending_end_ = 0;
};

// Records the stretches it is given, joined where they touch, and writes nothing.
class SpanSink {
 public:
  explicit SpanSink(std::vector<Span>& kept) : kept_(kept) {}
  void keep(size_t begin, size_t end) {
    if (end <= begin) return;
    if (!append_span(kept_, Span{begin, end})) failed_ = true;
  }
  bool failed() const { return failed_; }

  struct Mark {
    size_t spans;
    size_t last_end;  // the last span may grow after the mark, by joining
  };
  Mark mark() const { return Mark{kept_.size(), kept_.empty() ? 0 : kept_.back().end}; }
  void rollback(Mark mark) {
    kept_.resize(mark.spans);  // only ever shrinks: no allocation
    if (!kept_.empty()) kept_.back().end = mark.last_end;
  }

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

// Writes the stretches it keeps and records them in `spans` (a SpanSink, or MappedSpans).
template <class Spans>
class TracingSink {
 public:
  TracingSink(const unsigned char* text, char* out, Spans& spans)
      : buffer_(text, out), spans_(spans) {}
  void keep(size_t begin, size_t end) {
    buffer_.keep(begin, end);
    spans_.keep(begin, end);
  }
  bool failed() const { return spans_.failed(); }
  size_t size() const { return buffer_.size(); }
  void flush() { buffer_.flush(); }
  size_t finish() { return buffer_.finish(); }

  struct Mark {
    BufferSink::Mark buffer;
    SpanSink::Mark spans;
  };
  Mark mark() { return Mark{buffer_.mark(), spans_.mark()}; }
  void rollback(Mark mark) {
    buffer_.rollback(mark.buffer);
    spans_.rollback(mark.spans);
  }

 private:
  BufferSink buffer_;
  Spans& spans_;
};

}  // namespace plugcc
