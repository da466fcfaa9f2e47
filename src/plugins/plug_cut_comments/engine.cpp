#include "engine.h"

#include <emmintrin.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>

#include "comment_passes.h"
#include "literal_map.h"
#include "mask_walk.h"
#include "stretch_lists.h"
#include "pages_behind.h"

namespace plugcc {
namespace {

Walk chosen_walk = Walk::fastest;

bool masks_chosen() { return chosen_walk == Walk::fastest && mask_walk_available(); }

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

TBYTESTRING empty_string() { return TBYTESTRING{nullptr, 0, 0}; }

// A result buffer of `size` bytes. A large one is offered huge pages: it is written once
// from end to end right away, and faulting it in 4 KiB at a time costs more than the pass.
// Offers huge pages for the whole ones inside `size` bytes at `block`; a kernel without them
// just says no.
void offer_huge_pages(void* block, size_t size) {
  constexpr size_t kHuge = size_t{2} << 20;
  if (block == nullptr || size < 2 * kHuge) return;
  const auto first = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const auto last = (reinterpret_cast<uintptr_t>(block) + size) & ~(kHuge - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

char* allocate_result(size_t size) {
  auto* out = static_cast<char*>(std::malloc(size));
  offer_huge_pages(out, size);
  return out;
}

// Runs one pass into a fresh buffer. Nothing left gives the empty string; no memory gives
// false, and nothing is owned then.
template <class Pass>
bool run_pass(const char* text, size_t len, TBYTESTRING& result, Pass pass) {
  result = empty_string();
  if (len == 0) return true;
  char* out = allocate_result(len + 1);
  if (out == nullptr) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  BufferSink sink(bytes, out);
  pass(bytes, len, sink);
  const size_t length = sink.finish();
  if (length == 0) {
    std::free(out);
    return true;
  }
  out[length] = '\0';
  result = TBYTESTRING{out, static_cast<int64_t>(length), static_cast<int64_t>(len + 1)};
  return true;
}

// The exported passes read the map as the caller left it.
const auto kBlockPass = [](const unsigned char* t, size_t n, auto& sink) {
  ByteScanner scan(t, n, nullptr, &IARRAYINDEXQUOTES);
  remove_block_comments(t, scan, sink);
};
const auto kLinePass = [](const unsigned char* t, size_t n, auto& sink) {
  ByteScanner scan(t, n, nullptr, &IARRAYINDEXQUOTES);
  LiteralCursor literals(IARRAYINDEXQUOTES);
  remove_line_comments(t, scan, literals, sink);
};

// The block pass as the line pass's feed: it walks on a step at a time, as the line pass's
// scanner asks for more of the text the block pass leaves, and writes that text into the
// buffer the line pass reads. So the line pass takes each step while it is still in cache.
// With `release_behind`, for a line pass whose sink reads no bytes, the pages the line pass
// is done with go back to the system as it goes: a run then holds a few steps of that text.
template <class BlockSink>
class BlockPassFeed {
 public:
  BlockPassFeed(const unsigned char* text, size_t len, BlockSink& sink, char* buffer,
                bool release_behind)
      : scan_(text, len),
        walk_(text, scan_, sink),
        sink_(sink),
        behind_(buffer),
        release_behind_(release_behind) {}
  TextFeed feed() { return TextFeed{&more, this}; }
  bool ended_open() const { return walk_.ended_open(); }

 private:
  static size_t more(void* self, size_t want, size_t done, bool* ended) {
    constexpr size_t kStep = size_t{64} << 10;  // well inside the second-level cache
    auto& feed = *static_cast<BlockPassFeed*>(self);
    if (feed.release_behind_) feed.behind_.release_before(done);
    if (!feed.ended_) {
      feed.ended_ = feed.walk_.walk(std::max(want, feed.sink_.size() + kStep));
    }
    if (feed.ended_) {
      *ended = true;
      return feed.sink_.finish();
    }
    feed.sink_.flush();
    return feed.sink_.size();
  }

  ByteScanner scan_;  // finds the literals of the text itself: no map is built before
  BlockCommentWalk<BlockSink> walk_;
  BlockSink& sink_;
  PagesBehind behind_;
  bool release_behind_;
  bool ended_ = false;
};

// The pipeline's one forward walk over `text`: the block pass writes what it keeps into
// `middle` (room for `len` bytes) a step ahead of the line pass, which reads it from there
// and hands what it keeps (stretches of `middle`) to `line_sink`. The map of the text
// between the passes goes to `record` as the line pass's scanner finds its literals, to the
// end of that text. Answers that text's length; `left_open` says whether the block pass
// ended inside a block comment it never found closed.
template <class BlockSink, class LineSink>
size_t walk_both_passes(const unsigned char* text, size_t len, char* middle,
                        BlockSink& block_sink, LineSink& line_sink, LiteralMap* record,
                        bool* left_open = nullptr) {
  // Only a sink that writes nothing leaves the text between the passes unread behind it.
  constexpr bool release = std::is_same_v<LineSink, MappedSpans>;
  BlockPassFeed<BlockSink> feed(text, len, block_sink, middle, release);
  const auto* bytes = reinterpret_cast<const unsigned char*>(middle);
  ByteScanner scan(bytes, feed.feed(), record);
  LiteralTracker literals(scan);
  remove_line_comments(bytes, scan, literals, line_sink);
  scan.run_to_end();  // before a sink writing over `middle` writes its last stretch
  if (left_open != nullptr) *left_open = feed.ended_open();
  return scan.length();
}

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

template <class... Trace>
CutResult run_pipeline(const char* text, size_t len, Trace&... trace) {
  CutResult failed{len > kMaxTextLength ? CutStatus::too_long : CutStatus::out_of_memory,
                   empty_string()};
  if (len > kMaxTextLength) {
    IARRAYINDEXQUOTES.start(len);  // the map says so too, as a build of this text would
    return failed;
  }
  CutResult result{CutStatus::ok, empty_string()};
  if (len == 0) {
    IARRAYINDEXQUOTES.start(0);
    IARRAYINDEXQUOTES.finish(0);
    return result;
  }
  // One buffer: the block pass writes its result into it, and the line pass writes its own
  // over what it has read.
  char* out = allocate_result(len + 1);
  if (out == nullptr) return failed;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const auto* middle = reinterpret_cast<const unsigned char*>(out);
  IARRAYINDEXQUOTES.start(len);
  size_t middle_len;
  size_t length;
  bool ok = true;
  if (masks_chosen()) {
    std::vector<Span>* kept = nullptr;
    if constexpr (sizeof...(Trace) == 1) kept = (&trace, ...);
    const MaskWalkResult walked = mask_walk(bytes, len, out, &IARRAYINDEXQUOTES, kept, true);
    middle_len = walked.middle;
    length = walked.length;
    ok = walked.ok;
  } else if constexpr (sizeof...(Trace) == 0) {
    BufferSink block_sink(bytes, out);
    BufferSink line_sink(middle, out);
    middle_len = walk_both_passes(bytes, len, out, block_sink, line_sink, &IARRAYINDEXQUOTES);
    length = line_sink.finish();
  } else {
    StretchQueue queue;
    TracingSink<SpanSink> block_sink(bytes, out, queue.recorder());
    MappedSpans spans(queue, trace...);
    TracingSink<MappedSpans> line_sink(middle, out, spans);
    middle_len = walk_both_passes(bytes, len, out, block_sink, line_sink, &IARRAYINDEXQUOTES);
    length = line_sink.finish();
    ok = !line_sink.failed();
  }
  ok = IARRAYINDEXQUOTES.finish(middle_len) && ok;
  if (!ok || length == 0) {
    std::free(out);
    return ok ? result : failed;
  }
  out[length] = '\0';
  result.text = TBYTESTRING{out, static_cast<int64_t>(length), static_cast<int64_t>(len + 1)};
  return result;
}

CutStatus trace_pipeline(const char* text, size_t len, std::vector<Span>& kept,
                         bool& left_open) {
  left_open = false;
  if (len > kMaxTextLength) return CutStatus::too_long;
  if (len == 0) return CutStatus::ok;
  // The text between the passes is still written out: the line pass reads it.
  char* out = allocate_result(len);
  if (out == nullptr) return CutStatus::out_of_memory;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  bool ok;
  if (masks_chosen()) {
    const MaskWalkResult walked = mask_walk(bytes, len, out, nullptr, &kept, false);
    ok = walked.ok;
    left_open = walked.left_open;
  } else {
    StretchQueue queue;
    TracingSink<SpanSink> block_sink(bytes, out, queue.recorder());
    MappedSpans line_sink(queue, kept);
    walk_both_passes(bytes, len, out, block_sink, line_sink, nullptr, &left_open);
    ok = !line_sink.failed();
  }
  std::free(out);
  return ok ? CutStatus::ok : CutStatus::out_of_memory;
}

// Room for every stretch a `len`-byte text can keep, asked for before the walk: on a text of
// many tiny comments, growing the list as it fills costs more than the walk itself (each
// doubling copies it and faults in fresh pages). Stretches that are kept neither touch nor
// are empty, so there are at most (len + 1) / 2 of them; pages of the room that are never
// written are never faulted in. Past a gibibyte of room, or where the system refuses it, the
// list grows as it fills.
void reserve_stretches(std::vector<Span>& kept, size_t len) {
  constexpr size_t kMostReserved = (size_t{1} << 30) / sizeof(Span);
  if (len > kMaxTextLength) return;  // no stretch is listed for such a text
  try {
    kept.reserve(std::min((len + 1) / 2, kMostReserved));
  } catch (const std::exception&) {  // bad_alloc, or length_error on a 32-bit size
  }
  // The list is written from its start as the walk goes: a long dense text fills tens of
  // megabytes of it, whose small pages would each cost a fault. A short text's list fills
  // less than one huge page, which would hold all of it in memory all the same.
  constexpr size_t kLongText = size_t{32} << 20;
  if (kept.empty() && len >= kLongText) {
    offer_huge_pages(kept.data(), kept.capacity() * sizeof(Span));
  }
}

}  // namespace

void choose_walk(Walk walk) { chosen_walk = walk; }

CutStatus trace_piece(const char* text, size_t len, std::vector<Span>& kept,
                      bool& left_open) {
  kept.clear();
  reserve_stretches(kept, len);
  const CutStatus status = trace_pipeline(text, len, kept, left_open);
  if (status != CutStatus::ok) kept.clear();
  return status;
}

CutStatus trace_comments(const char* text, size_t len, std::vector<Span>& kept) {
  bool left_open;
  return trace_piece(text, len, kept, left_open);
}

CutResult cut_comments(const char* text, size_t len) { return run_pipeline(text, len); }

CutResult cut_comments_traced(const char* text, size_t len, std::vector<Span>& kept) {
  kept.clear();
  reserve_stretches(kept, len);
  CutResult result = run_pipeline(text, len, kept);
  if (result.status != CutStatus::ok) kept.clear();
  return result;
}

}  // namespace plugcc

extern "C" {

void FILLVALUESQUOTESPOSITIONSPROC(const char* text) {
  IARRAYINDEXQUOTES.build_terminated(text);
}

TBYTESTRING DELETEMULTILINECOMMENTSPROC(const char* text) {
  return plugcc::exported_pass(text, plugcc::kBlockPass);
}

TBYTESTRING DELETESINGLELINECOMMENTSPROC(const char* text) {
  return plugcc::exported_pass(text, plugcc::kLinePass);
}

}  // extern "C"
