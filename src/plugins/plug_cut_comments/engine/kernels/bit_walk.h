// The walk, written once: included by each kernel's file after that kernel's simd header,
// which names the kernel (PLUGCC_KERNEL), the target its code is compiled for
// (PLUGCC_KERNEL_TARGET) and gives load, equal, compress_store, store and prefix_parity. No
// include guard: each kernel's file compiles it once, into that kernel's namespace.
//
// Both comment passes as one forward walk over 64-byte blocks. Each block is classified once
// per pass, the comments are found by carries through the masks rather than stop by stop, and
// the kept bytes of a block are written with one compress.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "kernels.h"
#include "plugins/plug_cut_comments/engine/comment_syntax.h"
#include "plugins/plug_cut_comments/engine/literal_map.h"
#include "plugins/plug_cut_comments/engine/memory.h"
#include "plugins/plug_cut_comments/engine/sinks.h"

#ifndef PLUGCC_STRINGIFY
#define PLUGCC_STRINGIFY_NAME(name) #name
#define PLUGCC_STRINGIFY(name) PLUGCC_STRINGIFY_NAME(name)
#endif

namespace plugcc {
namespace PLUGCC_KERNEL {
namespace {

constexpr uint64_t kAll = ~uint64_t{0};
// A walk's step: the line pass reads the block pass's result while it is in cache.
constexpr size_t kStep = size_t{64} << 10;
// How far ahead of its reading a walk asks for the text: the next step, whose bytes a
// zero-terminated text's end is sought in.
constexpr size_t kPrefetchAhead = kStep;

PLUGCC_KERNEL_TARGET inline unsigned first_bit(uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}
PLUGCC_KERNEL_TARGET inline uint64_t below(unsigned bit) {
  return bit >= 64 ? kAll : (uint64_t{1} << bit) - 1;
}
PLUGCC_KERNEL_TARGET inline uint64_t from_bit(unsigned bit) {
  return bit >= 64 ? 0 : kAll << bit;
}
PLUGCC_KERNEL_TARGET inline unsigned count(uint64_t bits) {
  return static_cast<unsigned>(__builtin_popcountll(bits));
}

// a + b + carry, and whether it carried out of the top bit.
PLUGCC_KERNEL_TARGET inline uint64_t add_carry(uint64_t a, uint64_t b, uint64_t& carry) {
  uint64_t sum;
  const bool first = __builtin_add_overflow(a, b, &sum);
  const bool second = __builtin_add_overflow(sum, carry, &sum);
  carry = first || second;
  return sum;
}

// The masks of one block that both passes ask for; the compares of those a pass does not
// ask for are never made. The blanks are asked for only around a comment that may be a
// metacommand.
struct Classified {
  Block bytes;
  uint64_t quote;
  uint64_t apostrophe;
  uint64_t line_feed;
  uint64_t slash;
  uint64_t dollar;
};

// The 64 bytes at `p`. Inlined into each step whatever the compiler's budget says: a call
// would take the block's bytes through memory.
[[gnu::always_inline]] PLUGCC_KERNEL_TARGET inline Classified classify(const unsigned char* p) {
  Classified c;
  c.bytes = load(p);
  c.quote = equal(c.bytes, kQuote);
  c.apostrophe = equal(c.bytes, kApostrophe);
  c.line_feed = equal(c.bytes, kLineFeed);
  c.slash = equal(c.bytes, kSlash);
  c.dollar = equal(c.bytes, kMetacommandSign);
  return c;
}

// The markers of two bytes, from a block's masks and the byte after it: a marker may stand
// across two blocks.
struct Markers {
  uint64_t opener;  // the slash of each "/'"
  uint64_t close;   // the apostrophe of each "'/"
};
PLUGCC_KERNEL_TARGET inline Markers markers(const Classified& c, unsigned char next) {
  return Markers{c.slash & ((c.apostrophe >> 1) | uint64_t{next == kApostrophe} << 63),
                 c.apostrophe & ((c.slash >> 1) | uint64_t{next == kSlash} << 63)};
}

// Where a block's bytes are read from: the text itself where 65 bytes of it remain, else a
// copy with zeros behind the text's last bytes, which match nothing. Nothing past the text is
// ever read.
class PaddedBlock {
 public:
  PLUGCC_KERNEL_TARGET const unsigned char* at(const unsigned char* text, size_t len,
                                               size_t pos) {
    if (len - pos >= 65) return text + pos;
    std::memset(bytes_, 0, sizeof bytes_);
    std::memcpy(bytes_, text + pos, len - pos);
    return bytes_;
  }

 private:
  unsigned char bytes_[65];
};

// Writes the bytes of `c` that `keep` picks at `to`, where `room` bytes may be written: a
// kernel may write up to 64, so with less room they go through a copy.
// Inlined into each step: a call would take the block's bytes through memory.
// `kRoom`: the caller knows there is room for 64.
template <bool kRoom = false>
[[gnu::always_inline]] PLUGCC_KERNEL_TARGET inline void write_kept(char* to, size_t room,
                                                                  const Block& bytes,
                                                                  uint64_t keep) {
  if (keep == 0) return;  // inside a comment: most blocks of a long one
  if (kRoom || room >= 64) {
    if (keep == kAll) {
      store(to, bytes);
    } else {
      compress_store(to, bytes, keep);
    }
    return;
  }
  char staged[64];
  compress_store(staged, bytes, keep);
  std::memcpy(to, staged, count(keep));
}

// write_kept() for a block whose bytes stand at `from` with 64 more bytes readable after them,
// written where they overlap nothing still to be read. A block comment that runs on into the
// next block leaves the bytes before it, written with the whole block; one that ends in this
// block after running on from the one before leaves the bytes after it, read again from where
// they stand: one store in place of the compress's sixteen.
[[gnu::always_inline]] PLUGCC_KERNEL_TARGET inline void write_kept_apart(
    char* to, const Block& bytes, uint64_t keep, const unsigned char* from) {
  if ((keep & (keep + 1)) == 0) {  // the block's first bytes, or all of them
    store(to, bytes);
    return;
  }
  const uint64_t lost = ~keep;
  if ((lost & (lost + 1)) == 0) {  // the block's last bytes
    store(to, load(from + count(lost)));
    return;
  }
  write_kept<true>(to, 64, bytes, keep);
}

// The literals by their quotes alone, each ended at the latest by its line's line feed, as
// the map has them; a block at a time, carried from one to the next.
struct LiteralCarry {
  uint64_t inside = 0;          // all ones while a literal runs on from the block before
  uint64_t has_apostrophe = 0;  // 1 when that literal holds an apostrophe
};
struct Literals {
  uint64_t inside;          // from the opening quote up to the byte before the literal's end
  uint64_t line_feed_ends;  // line feeds that end a literal left open
  uint64_t guarded;         // those line feeds ending a literal that holds an apostrophe
};

PLUGCC_KERNEL_TARGET inline Literals find_literals(const Classified& c, LiteralCarry& carry) {
  uint64_t ends;
  const uint64_t state =
      literal_bytes(prefix_parity(c.quote), c.line_feed, carry.inside, ends);
  return Literals{state, ends,
                  apostrophe_carried_to(state, c.apostrophe, ends, carry.has_apostrophe)};
}

// The literals of a map read for a text it need not have been built from: the bytes with
// ISTARTPOS < position < IENDPOS (1-based), a block at a time. The map's bounds are marked a
// stretch of up to kStep bytes at a time, one bit where each literal begins or ends (bounds
// are in text order and never meet); a block's literals are then the prefix parity of its
// marks, undone by a literal running on. No branch per literal: which blocks hold one is as
// the text has it.
class MapLiterals {
 public:
  MapLiterals() : MapLiterals(MapPart{nullptr, nullptr, 0}) {}
  explicit MapLiterals(const MapPart& map)
      : bounds_(reinterpret_cast<const unsigned char*>(map.begin)),
        next_(0),
        end_(2 * static_cast<size_t>(map.end - map.begin)),
        shift_(map.shift) {}

  // Marks the bounds that lie in the bytes from `from` to `to` (at most kStep after it) in
  // `marks`, which the blocks of those bytes then read.
  PLUGCC_KERNEL_TARGET void mark(size_t from, size_t to, uint64_t* marks) {
    std::memset(marks, 0, sizeof(uint64_t) * ((to - from + 63) / 64));
    marks_ = marks;
    from_ = from;
    any_ = carry_.inside != 0;
    for (; next_ != end_; ++next_) {
      int32_t bound;  // ISTARTPOS of entry k is bound 2k, its IENDPOS bound 2k + 1
      std::memcpy(&bound, bounds_ + sizeof(int32_t) * next_, sizeof bound);
      // 0-based [ISTARTPOS, IENDPOS - 1), as the containment lookup has it: both marks one
      // before the bound. Bounds before `from` are all passed.
      const auto at = static_cast<size_t>(bound - 1 - shift_) - from;
      if (at >= to - from) break;
      marks[at / 64] |= uint64_t{1} << (at % 64);
      any_ = true;
    }
  }

  // The literals of the block at `base`, for the line pass.
  PLUGCC_KERNEL_TARGET Literals at(size_t base, const Classified& c) {
    const uint64_t bits = inside(base);
    // Each literal's end is the byte after its bits: a line feed there may end a literal that
    // holds an apostrophe.
    return Literals{bits, 0,
                    apostrophe_carried_to(bits, c.apostrophe, c.line_feed, carry_.has_apostrophe)};
  }

  // The bytes inside literals in the block at `base`, all the block pass asks for.
  PLUGCC_KERNEL_TARGET uint64_t inside(size_t base) {
    if (!any_) return 0;  // a stretch without literals: most of some texts
    const uint64_t bits = prefix_parity(marks_[(base - from_) / 64]) ^ carry_.inside;
    carry_.inside = 0 - (bits >> 63);
    return bits;
  }

 private:
  const unsigned char* bounds_;  // the entries' fields, in order
  size_t next_;                  // the first bound not marked yet
  size_t end_;
  int64_t shift_;
  const uint64_t* marks_ = nullptr;  // of the bytes from `from_`
  size_t from_ = 0;
  bool any_ = false;  // a literal lies in the stretch marked
  LiteralCarry carry_;
};

// Turns the kept bits of block after block into stretches, for a sink with keep(begin, end).
struct KeptRuns {
  uint64_t open = 0;  // 1 while a kept stretch runs on from the block before
  size_t begin = 0;   // where that stretch began

  template <class Sink>
  PLUGCC_KERNEL_TARGET void add(uint64_t keep, size_t pos, Sink& sink) {
    for (uint64_t edges = keep ^ ((keep << 1) | open); edges != 0; edges &= edges - 1) {
      const unsigned bit = first_bit(edges);
      if ((keep >> bit) & 1) {
        begin = pos + bit;
      } else {
        sink.keep(begin, pos + bit);
      }
    }
    open = keep >> 63;
  }
  // The open stretch ends at `at` after all: what follows was taken back.
  template <class Sink>
  void close(size_t at, Sink& sink) {
    if (open != 0) sink.keep(begin, at);
    open = 0;
  }
  // Hands over the open stretch up to `at`, the end of what was walked; it goes on from there.
  template <class Sink>
  void flush(size_t at, Sink& sink) {
    if (open == 0) return;
    sink.keep(begin, at);
    begin = at;
  }
};

// The stretches of the input the result is made of: the block pass's, held until the line
// pass has passed them, and the line pass's mapped back through them.
struct Trace {
  explicit Trace(std::vector<Span>& kept) : mapped(queue, kept) {}
  StretchQueue queue;
  MappedSpans mapped;
  KeptRuns block_runs;
  KeptRuns line_runs;
};

// The block pass: block comments go whole, markers included; a line comment is kept, and an
// opening marker in it is comment text. So on each line, from its start or from the end of a
// block comment, the first opening marker or apostrophe outside every literal decides.
// Telling the apostrophe of an opening marker from others is not needed: its slash comes first.
struct BlockPass {
  bool in_comment = false;  // inside a block comment, looking for its closing marker
  bool fresh = true;        // in code: no marker since the line's start or the last comment
  unsigned skip = 0;        // bits at the next block's start taken by a closing marker
  size_t opener = 0;        // the slash of the block comment being inside
  LiteralCarry literals;

  // The bits of the block at `base` that stay.
  PLUGCC_KERNEL_TARGET uint64_t keep(const Classified& c, const Markers& m, uint64_t literal,
                                     size_t base) {
    const uint64_t openers = m.opener & ~literal;
    const uint64_t markers = openers | (c.apostrophe & ~literal);
    if (!in_comment && skip == 0 && openers == 0) {
      // The common block: no block comment. Only whether its last line holds a marker
      // matters, for the block after it: a carry from its start through the bytes that are
      // neither marker nor line feed gets out of the block when none does.
      uint64_t carry = 0;
      add_carry(~(markers | c.line_feed), (c.line_feed << 1) | uint64_t{fresh}, carry);
      fresh = (carry | (c.line_feed >> 63)) != 0;
      return kAll;
    }
    uint64_t kept = 0;
    unsigned pos = skip;
    skip = 0;
    while (pos < 64) {
      const uint64_t rest = from_bit(pos);
      if (in_comment) {
        const uint64_t closes = m.close & rest;
        if (closes == 0) return kept;
        pos = first_bit(closes) + 2;  // past the closing "'/"
        in_comment = false;
        fresh = true;
        if (pos >= 64) {
          skip = pos - 64;
          return kept;
        }
        continue;
      }
      // The first marker of each line from `pos`: a carry from each line's start through the
      // bytes that are neither marker nor line feed lands on it.
      const uint64_t starts = ((c.line_feed << 1) | (fresh ? uint64_t{1} << pos : 0)) & rest;
      uint64_t carry = 0;
      const uint64_t first = add_carry(~(markers | c.line_feed), starts, carry) & markers & rest;
      const uint64_t opens = first & openers;
      if (opens == 0) {
        fresh = (carry | (c.line_feed >> 63)) != 0;
        return kept | rest;
      }
      const unsigned at = first_bit(opens);
      kept |= rest & below(at);
      in_comment = true;
      opener = base + at;
      pos = at + 1;  // the closing marker may share the opening one's apostrophe
    }
    return kept;
  }
};

// The line pass: a comment runs from the first apostrophe outside every literal on a line to
// the line feed, which stays. A metacommand (blanks, then '$', after the apostrophe) stays
// whole. A comment in the first column takes the line feed before it, unless that line feed
// ends a literal left open holding an apostrophe that no comment before it held.
//
// Whether a comment is a metacommand may be known only blocks later, after a long run of
// blanks: until then its bytes are written as kept, and taken back if it turns out a comment.
struct LinePass {
  LiteralCarry literals;
  uint64_t line_start = 1;  // 1: a line starts at the next block's first byte, or runs on
                            // into it with no comment yet
  uint64_t in_comment = 0;  // 1: a comment runs on into the next block
  uint64_t blanks = 0;      // 1: a comment's blank run after its apostrophe reaches it
  bool last_line_feed_free = false;  // bit 63 was a line feed a first-column comment may take
  bool meta_runs_on = false;        // the comment running on into the next block stays
  bool undecided = false;           // a comment still in its blank run: kept for now
  size_t undo_out = 0;              // where the output goes back to if that is a comment
  size_t undo_middle = 0;           // the same in the text between the passes
};

class BitWalk {
 public:
  BitWalk(const unsigned char* text, size_t len, char* out, LiteralMap* record,
          bool write_result, bool block_comments, const MapPart* map = nullptr,
          bool block_pass_only = false)
      : text_(text), len_(len), out_(out), record_(record), write_result_(write_result),
        block_comments_(block_comments), block_pass_only_(block_pass_only), behind_(out) {
    if (map != nullptr) map_.emplace(*map);
  }
  // Before the run: the text is zero-terminated, constructed with length 0, its end found as
  // the walk goes, within `most` bytes.
  void find_end_within(size_t most) {
    finding_end_ = true;
    most_ = most;
  }

  PLUGCC_KERNEL_TARGET WalkResult run(std::vector<Span>* kept) {
    if (kept != nullptr) trace_.emplace(*kept);
    Trace* const trace = trace_ ? &*trace_ : nullptr;
    const bool line_pass_only = line_pass_alone();
    for (size_t pos = 0; find_end_past(pos + kStep + 65) && pos < len_;) {
      const size_t step_end = std::min(len_, pos + kStep);
      if (line_pass_only) {
        middle_ = step_end;
      } else {
        block_run(pos, step_end);
      }
      pos = step_end;
      if (block_pass_only_) continue;
      if (trace != nullptr) trace->block_runs.flush(pos, trace->queue.recorder());
      line_run(middle_ - middle_ % 64);
      if (!write_result_) behind_.release_before(done_);
    }
    if (finding_end_) return WalkResult{false, 0, 0, false, false};  // longer than the room
    if (block_.in_comment) {  // never closed: the marker and all after it stay
      std::memcpy(out_ + middle_, text_ + block_.opener, len_ - block_.opener);
      if (trace != nullptr) trace->queue.recorder().keep(block_.opener, len_);
      middle_ += len_ - block_.opener;
    }
    if (block_pass_only_) {
      const bool in_line_comment = !block_.in_comment && !block_.fresh;
      return WalkResult{true, middle_, middle_, block_.in_comment, in_line_comment};
    }
    line_run(middle_);
    const bool in_line_comment =
        line_.in_comment != 0 || (block_comments_ && !block_.in_comment && !block_.fresh);
    if (line_.undecided) undo(line_, length_, trace);  // the text ended in its blank run
    if (trace != nullptr) trace->line_runs.close(middle_, trace->mapped);
    const bool ok = (record_ == nullptr || !record_failed_) &&
                    (trace == nullptr || !trace->mapped.failed());
    return WalkResult{ok, middle_, length_, block_.in_comment, in_line_comment};
  }

 private:
  // A zero-terminated text's end is found a step ahead of the walk, which has asked for that
  // step while walking the one before: the text is read from memory once. Makes `len_` the
  // text's length, or while its end is not found yet, `want` bytes known to lie before it.
  // False when it is not found in the first `most_` + 1 bytes: longer than the room.
  bool find_end_past(size_t want) {
    if (!finding_end_) return true;
    want = std::min(want, most_ + 1);
    if (len_ < want) {
      const void* zero = std::memchr(text_ + len_, 0, want - len_);
      if (zero != nullptr) {
        len_ = static_cast<size_t>(static_cast<const unsigned char*>(zero) - text_);
        finding_end_ = false;
        return true;
      }
      len_ = want;
    }
    return len_ <= most_;
  }

  // The exported line pass alone reads the text itself: the block pass would only copy it.
  bool line_pass_alone() const { return !block_comments_ && !block_pass_only_ && map_; }

  // What a run of blocks reads and writes, in locals: the output's stores through a char
  // pointer could alias members, which would then be read again after every block.
  struct BlockRun {
    const unsigned char* text;
    size_t len;
    char* out;
    Trace* trace;  // or null
    bool block_comments;
    MapLiterals map;  // read in kMapped mode, else the walk finds the literals itself
    PaddedBlock padded;
  };
  struct LineRun {
    const unsigned char* in;  // the text between the passes
    MapLiterals map;          // read in kMapped mode: the line pass runs alone
    char* out;
    size_t room;  // bytes `out` holds
    bool write;   // the result, over what the pass has read
    std::optional<LiteralMap::BoundWriter> record;  // none once a bound could not be added
    Trace* trace;
  };

  // What a run does besides walking, as bits of a mode: each mode is a loop of its own, so
  // that the blocks of a run test none of these.
  static constexpr unsigned kTraced = 1;    // the stretches kept are listed
  static constexpr unsigned kMapped = 2;    // the literals are read from a map
  static constexpr unsigned kRecorded = 4;  // the line pass records the map of its text
  static constexpr unsigned kWritten = 8;   // the line pass writes the result
  static constexpr unsigned kBlocks = 4;    // the block pass removes block comments (its own bit:
                                            // the block pass records nothing)
  static constexpr unsigned kModes = 16;

  // Each loop works on copies in locals: the output's stores through a char pointer could
  // alias what the references point to, which would then be read again after every block.
  template <unsigned kMode>
  PLUGCC_KERNEL_TARGET static void block_loop(BlockRun& run_in, BlockPass& state_in,
                                              size_t& middle_in, size_t pos, size_t end) {
    BlockRun run = run_in;
    BlockPass state = state_in;
    size_t middle = middle_in;
    // In an exported pass the blocks with a byte after them in the text are read in place,
    // with room for all they keep: the checks for the text's end are left to the last one or
    // two. (The pipeline's loops, which hold more, run faster without a second copy.)
    if constexpr ((kMode & kMapped) != 0) {
      uint64_t marks[kStep / 64];
      while (pos < end) {
        const size_t stretch_end = std::min(end, pos + kStep);
        run.map.mark(pos, stretch_end, marks);
        const size_t whole_end = run.len > 64 ? std::min(stretch_end, run.len - 64) : pos;
        for (; pos < whole_end; pos += 64) block_step<kMode, true>(run, state, middle, pos);
        for (; pos < stretch_end; pos += 64) block_step<kMode, false>(run, state, middle, pos);
      }
    } else {
      for (; pos < end; pos += 64) block_step<kMode, false>(run, state, middle, pos);
    }
    run_in.map = run.map;
    state_in = state;
    middle_in = middle;
  }
  template <unsigned kMode>
  PLUGCC_KERNEL_TARGET static void line_loop(LineRun& run_in, LinePass& state_in,
                                             size_t& length_in, size_t& pos_in, size_t end) {
    LineRun run = run_in;
    LinePass state = state_in;
    size_t length = length_in;
    size_t pos = pos_in;
    // Whole blocks have room for all they keep: what the pass has written comes before
    // what it has read. (As in the block pass, for an exported pass only.)
    if constexpr ((kMode & kMapped) != 0) {
      uint64_t marks[kStep / 64];
      while (pos < end) {
        const size_t stretch_end = std::min(end, pos + kStep);
        run.map.mark(pos, stretch_end, marks);
        for (; pos < stretch_end && stretch_end - pos >= 64; pos += 64) {
          line_step<kMode, true>(run, state, length, pos, 64);
        }
        for (; pos < stretch_end; pos += 64) {
          line_step<kMode, false>(run, state, length, pos, std::min<size_t>(64, end - pos));
        }
      }
    } else {
      for (; pos < end; pos += 64) {
        line_step<kMode, false>(run, state, length, pos, std::min<size_t>(64, end - pos));
      }
    }
    run_in = run;
    state_in = state;
    length_in = length;
    pos_in = pos;
  }
  using BlockLoop = void (*)(BlockRun&, BlockPass&, size_t&, size_t, size_t);
  using LineLoop = void (*)(LineRun&, LinePass&, size_t&, size_t&, size_t);
  template <size_t... kMode>
  static constexpr std::array<BlockLoop, kModes> block_loops(std::index_sequence<kMode...>) {
    return {&block_loop<kMode>...};
  }
  template <size_t... kMode>
  static constexpr std::array<LineLoop, kModes> line_loops(std::index_sequence<kMode...>) {
    return {&line_loop<kMode>...};
  }

  // The block pass over the blocks from `pos` to `end`, the text between the passes written
  // behind.
  PLUGCC_KERNEL_TARGET void block_run(size_t pos, size_t end) {
    static constexpr auto loops = block_loops(std::make_index_sequence<kModes>());
    BlockRun run{text_,           len_, out_, trace_ ? &*trace_ : nullptr,
                 block_comments_, map_ ? *map_ : MapLiterals(), {}};
    const unsigned mode = (run.trace != nullptr ? kTraced : 0) | (map_ ? kMapped : 0) |
                          (block_comments_ ? kBlocks : 0);
    BlockPass state = block_;
    size_t middle = middle_;
    loops[mode](run, state, middle, pos, end);
    if (map_) *map_ = run.map;
    block_ = state;
    middle_ = middle;
  }

  // The line pass over the text between the passes, from where it stopped up to `end`.
  PLUGCC_KERNEL_TARGET void line_run(size_t end) {
    const bool alone = line_pass_alone();
    LineRun run{alone ? text_ : reinterpret_cast<const unsigned char*>(out_),
                alone ? *map_ : MapLiterals(),
                out_,
                len_,
                write_result_,
                {},
                trace_ ? &*trace_ : nullptr};
    if (record_ != nullptr && !record_failed_) run.record.emplace(*record_);
    static constexpr auto loops = line_loops(std::make_index_sequence<kModes>());
    const unsigned mode = (run.trace != nullptr ? kTraced : 0) |
                          (alone ? kMapped : 0) | (run.record ? kRecorded : 0) |
                          (run.write ? kWritten : 0);
    LinePass state = line_;
    size_t length = length_;
    size_t pos = done_;
    loops[mode](run, state, length, pos, end);
    line_ = state;
    length_ = length;
    done_ = pos < end ? pos : end;
    if (alone) *map_ = run.map;
    if (run.record) {
      run.record->done();
      record_failed_ = run.record->failed();
    }
  }

  // `kWhole`: the block has a byte of the text after it.
  template <unsigned kMode, bool kWhole>
  [[gnu::always_inline]] PLUGCC_KERNEL_TARGET static inline void block_step(BlockRun& r,
                                                                          BlockPass& st,
                                                                          size_t& middle,
                                                                          size_t pos) {
    const unsigned char* p = kWhole ? r.text + pos : r.padded.at(r.text, r.len, pos);
    if constexpr ((kMode & kMapped) != 0) __builtin_prefetch(r.text + pos + kPrefetchAhead);
    const Classified c = classify(p);
    uint64_t literal;
    if constexpr ((kMode & kMapped) != 0) {
      literal = r.map.inside(pos);
    } else {
      uint64_t ends;
      literal = literal_bytes(prefix_parity(c.quote), c.line_feed, st.literals.inside, ends);
    }
    const uint64_t valid =
        kWhole ? kAll : below(static_cast<unsigned>(std::min<size_t>(64, r.len - pos)));
    const uint64_t keep =
        (kMode & kBlocks) != 0 ? st.keep(c, markers(c, p[64]), literal, pos) & valid : valid;
    if constexpr ((kMode & kTraced) != 0) {
      r.trace->block_runs.add(keep, pos, r.trace->queue.recorder());
    }
    // In the pipeline's loop only: the exported pass's blocks with a byte after them take
    // one test less without it, and on text dense with block comments it costs them more
    // than it saves.
    if ((kMode & kMapped) == 0 && r.len - pos >= 128) {
      if (keep != 0) write_kept_apart(r.out + middle, c.bytes, keep, r.text + pos);
    } else {
      write_kept<kWhole>(r.out + middle, r.len - middle, c.bytes, keep);
    }
    middle += count(keep);
  }

  // One block of the text between the passes, `n` (1 to 64) bytes of it from `pos`;
  // `kWhole`: all 64.
  template <unsigned kMode, bool kWhole>
  [[gnu::always_inline]] PLUGCC_KERNEL_TARGET static inline void line_step(LineRun& r,
                                                                         LinePass& st,
                                                                         size_t& length,
                                                                         size_t pos, size_t n) {
    unsigned char tail[64];
    const unsigned char* p = r.in + pos;
    if constexpr ((kMode & kMapped) != 0) __builtin_prefetch(p + kPrefetchAhead);
    if (!kWhole && n < 64) {  // the text ends in this block: nothing past it is read
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, p, n);
      p = tail;
    }
    // Read before anything is written: the output may overwrite these very bytes.
    const Classified c = classify(p);
    Literals lit;
    if constexpr ((kMode & kMapped) != 0) {
      lit = r.map.at(pos, c);
    } else {
      lit = find_literals(c, st.literals);
    }
    if constexpr ((kMode & kRecorded) != 0) {
      // A failed map says so itself, and takes no more bounds; the walk goes on.
      const uint64_t bounds = c.quote | lit.line_feed_ends;
      if (bounds != 0) r.record->add(static_cast<int64_t>(pos), bounds, lit.line_feed_ends);
    }

    const uint64_t code_apostrophe = c.apostrophe & ~lit.inside;
    const uint64_t line_feed = c.line_feed;
    if (code_apostrophe == 0 && (st.in_comment | st.blanks) == 0 && !st.undecided) {
      // Most blocks of most texts: no comment starts, none runs on. Everything stays.
      const uint64_t keep = kWhole ? kAll : below(static_cast<unsigned>(n));
      if constexpr ((kMode & kTraced) != 0) r.trace->line_runs.add(keep, pos, r.trace->mapped);
      if constexpr ((kMode & kWritten) != 0) {
        write_kept<kWhole>(r.out + length, r.room - length, c.bytes, keep);
      }
      length += n;
      st.line_start |= uint64_t{line_feed != 0};
      st.last_line_feed_free = ((line_feed & ~lit.guarded) >> 63) != 0;
      st.meta_runs_on = false;
      return;
    }
    uint64_t line_carry = st.line_start;
    const uint64_t starts =
        add_carry(~(code_apostrophe | line_feed), line_feed << 1, line_carry) & code_apostrophe;
    // Each comment from its apostrophe through the line feed it runs to.
    uint64_t comment_carry = st.in_comment;
    const uint64_t flipped = add_carry(~line_feed, starts, comment_carry) ^ ~line_feed;
    const uint64_t comments = flipped & ~line_feed;
    const uint64_t passed = flipped & line_feed;  // line feeds a comment ran to
    // The first byte after each apostrophe's blanks, where it may be a metacommand's sign:
    // only with a sign in the block, or blanks running on from the block before or into the
    // next one (its last byte a comment's apostrophe, or a blank after the last comment's
    // apostrophe with no line feed between: `starts` > `line_feed` says its apostrophe comes
    // after every line feed).
    uint64_t blank = 0;
    uint64_t blank_carry = 0;
    uint64_t landed = 0;
    if ((st.blanks | c.dollar | (starts >> 63)) != 0 || st.undecided ||
        (starts > line_feed && is_blank(p[63]))) {
      blank = equal(c.bytes, kBlank) | equal(c.bytes, kTab);
      blank_carry = st.blanks;
      landed = add_carry(blank, starts << 1, blank_carry) & ~blank;
    }

    uint64_t stays = 0;       // comment bytes that stay: metacommands, and undecided ones
    uint64_t meta_starts = 0;
    uint64_t undecided_start = 0;
    const uint64_t to_line_end = below(line_feed == 0 ? 64 : first_bit(line_feed));
    if (st.meta_runs_on) stays |= comments & to_line_end;
    if (st.undecided && (~blank) != 0) {  // the undecided comment's blank run ends here
      const bool meta = (c.dollar >> first_bit(~blank)) & 1;
      st.undecided = false;
      if (meta) {
        stays |= comments & to_line_end;
      } else {
        undo(st, length, r.trace);
      }
    } else if (st.undecided) {
      stays |= comments;  // blanks throughout: still undecided
    }
    if ((landed & c.dollar) != 0 || blank_carry != 0 || (starts >> 63) != 0) {
      // A metacommand here, or a comment whose blanks run into the next block: rare, taken
      // one comment at a time.
      for (uint64_t left = starts; left != 0; left &= left - 1) {
        const unsigned at = first_bit(left);
        const uint64_t after = ~blank & from_bit(at + 1);
        if (after == 0) {
          undecided_start = uint64_t{1} << at;
          break;
        }
        if (((c.dollar >> first_bit(after)) & 1) == 0) continue;
        meta_starts |= uint64_t{1} << at;
        const uint64_t line_end = line_feed & from_bit(at);
        stays |= comments & from_bit(at) & below(line_end == 0 ? 64 : first_bit(line_end));
      }
    }

    // First-column comments take the line feed before them unless it guards a literal. Bit 0
    // counts only when the line feed before it (the last byte written) may be taken.
    const uint64_t free_line_feeds = line_feed & ~(lit.guarded & ~passed);
    const uint64_t first_column =
        starts & ~meta_starts & ((line_feed << 1) | uint64_t{st.last_line_feed_free});
    uint64_t keep = ~(comments & ~stays) & ~((first_column >> 1) & free_line_feeds);
    if ((first_column & ~undecided_start & 1) != 0) {
      --length;
      if constexpr ((kMode & kTraced) != 0) r.trace->line_runs.close(pos - 1, r.trace->mapped);
    }
    if (undecided_start != 0) {
      // Kept for now from its apostrophe on, with the line feed it would take.
      const unsigned at = first_bit(undecided_start);
      keep |= from_bit(at);
      st.undecided = true;
      st.undo_out = length + count(keep & below(at));
      st.undo_middle = pos + at;
      if ((first_column & undecided_start) != 0) {
        if (at == 0) {  // the line feed is the last byte written
          st.undo_out = length - 1;
          st.undo_middle = pos - 1;
        } else if ((free_line_feeds >> (at - 1)) & 1) {
          keep |= uint64_t{1} << (at - 1);
          st.undo_out = length + count(keep & below(at - 1));
          st.undo_middle = pos + at - 1;
        }
      }
    }
    if (!kWhole) keep &= below(static_cast<unsigned>(n));
    if constexpr ((kMode & kTraced) != 0) r.trace->line_runs.add(keep, pos, r.trace->mapped);
    if constexpr ((kMode & kWritten) != 0) {
      write_kept<kWhole>(r.out + length, r.room - length, c.bytes, keep);
    }
    length += count(keep);

    st.line_start = line_carry | (line_feed >> 63);
    st.in_comment = comment_carry;
    st.blanks = blank_carry | (starts >> 63);
    st.last_line_feed_free = ((free_line_feeds >> 63) & 1) != 0;
    st.meta_runs_on = (comment_carry & (stays >> 63) & uint64_t{!st.undecided}) != 0;
  }

  // The undecided comment is a comment after all: what was written of it goes.
  [[gnu::always_inline]] static inline void undo(LinePass& st, size_t& length, Trace* trace) {
    length = st.undo_out;
    if (trace != nullptr) trace->line_runs.close(st.undo_middle, trace->mapped);
    st.undecided = false;
  }

  const unsigned char* text_;
  size_t len_;  // while the end is being found: bytes known to lie before it
  bool finding_end_ = false;
  size_t most_ = 0;  // then the room `out_` has
  char* out_;
  LiteralMap* record_;
  bool record_failed_ = false;
  bool write_result_;
  bool block_comments_;
  bool block_pass_only_;
  std::optional<MapLiterals> map_;  // the literals, read from a map; else the walk's own
  PagesBehind behind_;  // of `out_`, when no result is written
  BlockPass block_;
  LinePass line_;
  size_t middle_ = 0;  // bytes of the text between the passes written so far
  size_t done_ = 0;    // of them, read by the line pass
  size_t length_ = 0;  // bytes of the result
  std::optional<Trace> trace_;
};

WalkResult walk_both(const unsigned char* text, size_t len, char* out, LiteralMap* record,
                     std::vector<Span>* kept, bool write_result, bool block_comments) {
  return BitWalk(text, len, out, record, write_result, block_comments).run(kept);
}

WalkResult walk_pass(const unsigned char* text, size_t len, char* out, const MapPart& map,
                     bool block_pass) {
  return BitWalk(text, len, out, nullptr, true, block_pass, &map, block_pass).run(nullptr);
}

WalkResult walk_pass_to_end(const unsigned char* text, size_t most, char* out,
                            const MapPart& map, bool block_pass) {
  BitWalk walk(text, 0, out, nullptr, true, block_pass, &map, block_pass);
  walk.find_end_within(most);
  return walk.run(nullptr);
}

PLUGCC_KERNEL_TARGET void quote_masks(const unsigned char* text, size_t len, QuoteMasks* out,
                                      size_t blocks) {
  PaddedBlock padded;
  for (size_t i = 0; i < blocks; ++i) {
    const size_t at = 64 * i;
    const unsigned char* p = len - at >= 64 ? text + at : padded.at(text, len, at);
    const Block bytes = load(p);
    const uint64_t quote = equal(bytes, kQuote);
    out[i] = QuoteMasks{quote, equal(bytes, kLineFeed), prefix_parity(quote)};
  }
}

// The map's bounds of `len` bytes at `text`, which stand `first` bytes into the text being
// mapped, classified and appended in one loop: no block's masks go through memory.
PLUGCC_KERNEL_TARGET bool map_bounds(const unsigned char* text, size_t len, size_t first,
                                     uint64_t& inside, LiteralMap& map) {
  LiteralMap::BoundWriter writer(map);
  unsigned char tail[64];
  // In a local: the entries' stores could alias `inside`, which would then go through memory
  // from block to block.
  uint64_t running = inside;
  for (size_t at = 0; at < len; at += 64) {
    const unsigned char* p = text + at;
    // The step after this one, which a zero-terminated text's end is sought in next, asked
    // for while this one is classified. A prefetch past the text's end reads nothing.
    __builtin_prefetch(p + kPrefetchAhead);
    if (len - at < 64) {  // nothing past the text is read
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, p, len - at);
      p = tail;
    }
    const Block bytes = load(p);
    const uint64_t quote = equal(bytes, kQuote);
    uint64_t line_feed_ends;
    literal_bytes(prefix_parity(quote), equal(bytes, kLineFeed), running, line_feed_ends);
    const uint64_t bounds = quote | line_feed_ends;
    if (bounds != 0 && !writer.add(static_cast<int64_t>(first + at), bounds, line_feed_ends)) {
      return false;
    }
  }
  inside = running;
  writer.done();
  return true;
}

}  // namespace

extern const Kernel kernel{PLUGCC_STRINGIFY(PLUGCC_KERNEL), &available, &walk_both,
                           &walk_pass, &walk_pass_to_end, &quote_masks, &map_bounds};

}  // namespace PLUGCC_KERNEL
}  // namespace plugcc
