#include "engine.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "comment_passes.h"
#include "literal_map.h"

namespace plugcc {
namespace {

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

  // Writes what is still pending; the length is final from here on.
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
    if (to != from) std::memmove(to, from, n);
    length_ += n;
    pending_begin_ = pending_end_ = 0;
  }

  const unsigned char* text_;
  char* out_;
  size_t length_ = 0;
  size_t pending_begin_ = 0;
  size_t pending_end_ = 0;
};

// Appends `span` to `spans`, merged with the last one when they touch. False when the
// vector could not grow: no exception leaves the engine.
bool append_span(std::vector<Span>& spans, Span span) {
  if (!spans.empty() && spans.back().end == span.begin) {
    spans.back().end = span.end;
    return true;
  }
  try {
    spans.push_back(span);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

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

// Writes the stretches it keeps and records them.
class TracingSink {
 public:
  TracingSink(const unsigned char* text, char* out, std::vector<Span>& kept)
      : buffer_(text, out), spans_(kept) {}
  void keep(size_t begin, size_t end) {
    buffer_.keep(begin, end);
    spans_.keep(begin, end);
  }
  bool failed() const { return spans_.failed(); }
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
  SpanSink spans_;
};

TBYTESTRING empty_string() { return TBYTESTRING{nullptr, 0, 0}; }

// A result buffer of `size` bytes. A large one is offered huge pages: it is written once
// from end to end right away, and faulting it in 4 KiB at a time costs more than the pass.
char* allocate_result(size_t size) {
  constexpr size_t kHuge = size_t{2} << 20;
  auto* out = static_cast<char*>(std::malloc(size));
  if (out != nullptr && size >= 2 * kHuge) {
    const auto first = (reinterpret_cast<uintptr_t>(out) + kHuge - 1) & ~(kHuge - 1);
    const auto last = (reinterpret_cast<uintptr_t>(out) + size) & ~(kHuge - 1);
    // Only whole huge pages inside the block; a kernel without them just says no.
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  return out;
}

// Runs one pass into `out` (a fresh buffer of len + 1 bytes, or the text itself), and makes
// it the result. Nothing left gives the empty string and frees `out`.
template <class Pass, class... SinkArgs>
bool run_pass_into(char* out, const char* text, size_t len, TBYTESTRING& result, Pass pass,
                   SinkArgs&... sink_args) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t length;
  if constexpr (sizeof...(SinkArgs) == 0) {
    BufferSink sink(bytes, out);
    pass(bytes, len, sink);
    length = sink.finish();
  } else {
    TracingSink sink(bytes, out, sink_args...);
    pass(bytes, len, sink);
    if (sink.failed()) {
      std::free(out);
      return false;
    }
    length = sink.finish();
  }
  out[length] = '\0';
  result = TBYTESTRING{out, static_cast<int64_t>(length), static_cast<int64_t>(len + 1)};
  if (result.ILENGTH == 0) {
    std::free(out);
    result = empty_string();
  }
  return true;
}

// Runs one pass into a fresh buffer. Nothing left gives the empty string; no memory gives
// false, and nothing is owned then.
template <class Pass, class... SinkArgs>
bool run_pass(const char* text, size_t len, TBYTESTRING& result, Pass pass,
              SinkArgs&... sink_args) {
  result = empty_string();
  if (len == 0) return true;
  char* out = allocate_result(len + 1);
  if (out == nullptr) return false;
  return run_pass_into(out, text, len, result, pass, sink_args...);
}

// The exported passes read the map as the caller left it.
const auto kBlockPass = [](const unsigned char* t, size_t n, auto& sink) {
  ByteScanner scan(t, n, nullptr, &IARRAYINDEXQUOTES);
  remove_block_comments(t, n, scan, sink);
};
const auto kLinePass = [](const unsigned char* t, size_t n, auto& sink) {
  ByteScanner scan(t, n, nullptr, &IARRAYINDEXQUOTES);
  LiteralCursor literals(IARRAYINDEXQUOTES);
  remove_line_comments(t, n, scan, literals, sink);
};

// The pipeline's passes find the literals in the same walk. The first map would only serve
// the block pass and be replaced, so it is never built; the second is written by the line
// pass's walk as it goes, and finished to the end of the text even when the pass stops early.
const auto kTrackedBlockPass = [](const unsigned char* t, size_t n, auto& sink) {
  ByteScanner scan(t, n);
  remove_block_comments(t, n, scan, sink);
};
const auto kMappingLinePass = [](const unsigned char* t, size_t n, auto& sink) {
  ByteScanner scan(t, n, &IARRAYINDEXQUOTES);
  LiteralTracker literals(scan);
  remove_line_comments(t, n, scan, literals, sink);
  scan.run_to_end();  // before the sink writes its last stretch over the text
};
// The line pass of a run that leaves the map alone.
const auto kTrackedLinePass = [](const unsigned char* t, size_t n, auto& sink) {
  ByteScanner scan(t, n);
  LiteralTracker literals(scan);
  remove_line_comments(t, n, scan, literals, sink);
};

size_t text_length(const char* text) { return text == nullptr ? 0 : std::strlen(text); }

// One exported pass: empty whenever no whole result can be made.
template <class Pass>
TBYTESTRING exported_pass(const char* text, Pass pass) {
  const size_t len = text_length(text);
  TBYTESTRING result = empty_string();
  if (len > kMaxTextLength || IARRAYINDEXQUOTES.failed()) return result;
  run_pass(text, len, result, pass);
  return result;
}

// Maps stretches of the intermediate text back onto the input it was cut from.
bool compose(const std::vector<Span>& first, std::vector<Span>& second) {
  std::vector<Span> out;
  size_t i = 0;
  size_t offset = 0;  // where first[i] starts in the intermediate text
  for (const Span& s : second) {
    size_t begin = s.begin;
    while (begin < s.end) {
      while (offset + (first[i].end - first[i].begin) <= begin) {
        offset += first[i].end - first[i].begin;
        ++i;
      }
      const size_t take = std::min(s.end, offset + (first[i].end - first[i].begin)) - begin;
      const size_t from = first[i].begin + (begin - offset);
      if (!append_span(out, Span{from, from + take})) return false;
      begin += take;
    }
  }
  second.swap(out);
  return true;
}

template <class... Trace>
CutResult run_pipeline(const char* text, size_t len, Trace&... trace) {
  CutResult failed{len > kMaxTextLength ? CutStatus::too_long : CutStatus::out_of_memory,
                   empty_string()};
  if (len > kMaxTextLength) {
    IARRAYINDEXQUOTES.start(len);  // the map says so too, as a build of this text would
    return failed;
  }
  std::vector<Span> first_kept;
  TBYTESTRING middle;
  bool ok;
  if constexpr (sizeof...(Trace) == 0) {
    ok = run_pass(text, len, middle, kTrackedBlockPass);
  } else {
    ok = run_pass(text, len, middle, kTrackedBlockPass, first_kept);
  }
  if (!ok) return failed;
  const auto middle_len = static_cast<size_t>(middle.ILENGTH);
  CutResult result{CutStatus::ok, empty_string()};
  IARRAYINDEXQUOTES.start(middle_len);
  if (middle_len == 0) {
    IARRAYINDEXQUOTES.finish(0);
    return result;
  }
  // The line pass writes over the intermediate text it reads: one buffer for both results.
  if constexpr (sizeof...(Trace) == 0) {
    ok = run_pass_into(middle.PDATA, middle.PDATA, middle_len, result.text, kMappingLinePass);
  } else {
    ok = run_pass_into(middle.PDATA, middle.PDATA, middle_len, result.text, kMappingLinePass,
                       trace...);
    ok = ok && compose(first_kept, trace...);
  }
  ok = IARRAYINDEXQUOTES.finish(middle_len) && ok;
  if (!ok) {
    std::free(result.text.PDATA);
    return failed;
  }
  // The buffer is the one the block pass filled, and as large as that pass made it.
  if (result.text.PDATA != nullptr) result.text.ICAPACITY = middle.ICAPACITY;
  return result;
}

CutStatus trace_pipeline(const char* text, size_t len, std::vector<Span>& kept) {
  if (len > kMaxTextLength) return CutStatus::too_long;
  std::vector<Span> first_kept;
  TBYTESTRING middle;
  if (!run_pass(text, len, middle, kTrackedBlockPass, first_kept)) return CutStatus::out_of_memory;
  bool ok = true;
  if (middle.ILENGTH > 0) {
    SpanSink sink(kept);
    kTrackedLinePass(reinterpret_cast<const unsigned char*>(middle.PDATA),
                     static_cast<size_t>(middle.ILENGTH), sink);
    ok = !sink.failed() && compose(first_kept, kept);
  }
  std::free(middle.PDATA);
  return ok ? CutStatus::ok : CutStatus::out_of_memory;
}

}  // namespace

CutStatus trace_comments(const char* text, size_t len, std::vector<Span>& kept) {
  kept.clear();
  const CutStatus status = trace_pipeline(text, len, kept);
  if (status != CutStatus::ok) kept.clear();
  return status;
}

CutResult cut_comments(const char* text, size_t len) { return run_pipeline(text, len); }

CutResult cut_comments_traced(const char* text, size_t len, std::vector<Span>& kept) {
  kept.clear();
  CutResult result = run_pipeline(text, len, kept);
  if (result.status != CutStatus::ok) kept.clear();
  return result;
}

}  // namespace plugcc

extern "C" {

void FILLVALUESQUOTESPOSITIONSPROC(const char* text) {
  IARRAYINDEXQUOTES.build(text, plugcc::text_length(text));
}

TBYTESTRING DELETEMULTILINECOMMENTSPROC(const char* text) {
  return plugcc::exported_pass(text, plugcc::kBlockPass);
}

TBYTESTRING DELETESINGLELINECOMMENTSPROC(const char* text) {
  return plugcc::exported_pass(text, plugcc::kLinePass);
}

}  // extern "C"
