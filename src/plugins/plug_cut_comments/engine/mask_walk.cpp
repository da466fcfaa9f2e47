#include "mask_walk.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "byte_scanner.h"
#include "comment_syntax.h"
#include "memory.h"
#include "sinks.h"

// Everything here runs only where mask_walk_available() said yes.
#define PLUGCC_MASK_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,bmi2,popcnt,pclmul")))

namespace plugcc {
namespace {

constexpr uint64_t kAll = ~uint64_t{0};

PLUGCC_MASK_TARGET inline unsigned first_bit(uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}
PLUGCC_MASK_TARGET inline uint64_t below(unsigned bit) {
  return bit >= 64 ? kAll : (uint64_t{1} << bit) - 1;
}
PLUGCC_MASK_TARGET inline uint64_t from_bit(unsigned bit) {
  return bit >= 64 ? 0 : kAll << bit;
}
PLUGCC_MASK_TARGET inline unsigned count(uint64_t bits) {
  return static_cast<unsigned>(__builtin_popcountll(bits));
}

// a + b + carry, and whether it carried out of the top bit.
PLUGCC_MASK_TARGET inline uint64_t add_carry(uint64_t a, uint64_t b, uint64_t& carry) {
  uint64_t sum;
  const bool first = __builtin_add_overflow(a, b, &sum);
  const bool second = __builtin_add_overflow(sum, carry, &sum);
  carry = first || second;
  return sum;
}

PLUGCC_MASK_TARGET inline uint64_t equal(__m512i bytes, char c) {
  return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(c));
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
  uint64_t guarded;         // those of them ending a literal that holds an apostrophe
};

PLUGCC_MASK_TARGET inline Literals find_literals(uint64_t quote, uint64_t apostrophe,
                                                 uint64_t line_feed, LiteralCarry& carry) {
  uint64_t ends;
  const uint64_t state =
      literal_bytes(simd::prefix_parity_clmul(quote), line_feed, carry.inside, ends);
  return Literals{state, ends,
                  apostrophe_carried_to(state, apostrophe, ends, carry.has_apostrophe)};
}

// A block of 64 bytes with the byte after it readable: a marker may stand across two blocks.
// Near the end of a text the block is copied with zeros behind it, which match nothing.
class PaddedBlock {
 public:
  PLUGCC_MASK_TARGET const unsigned char* at(const unsigned char* text, size_t len, size_t pos) {
    if (pos + 65 <= len) return text + pos;
    std::memset(bytes_, 0, sizeof bytes_);
    std::memcpy(bytes_, text + pos, std::min<size_t>(65, len - pos));
    return bytes_;
  }

 private:
  alignas(64) unsigned char bytes_[128];
};

// Turns the kept bits of block after block into stretches, for a sink with keep(begin, end).
struct KeptRuns {
  uint64_t open = 0;  // 1 while a kept stretch runs on from the block before
  size_t begin = 0;   // where that stretch began

  template <class Sink>
  PLUGCC_MASK_TARGET void add(uint64_t keep, size_t pos, Sink& sink) {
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

// Whether a map's literals are those the walk finds in the text itself, bound after bound,
// for an exported pass that reads the map: where they are, the walk's own give its results.
class MapCheck {
 public:
  explicit MapCheck(const MapPart& part)
      : bounds_(reinterpret_cast<const int32_t*>(part.begin)),
        count_(2 * static_cast<size_t>(part.end - part.begin)),
        shift_(part.shift) {}

  // The bounds of the 64 bytes from `first`, in order.
  PLUGCC_MASK_TARGET void add(size_t first, uint64_t bits) {
    for (; bits != 0 && !failed_; bits &= bits - 1) expect(first + first_bit(bits));
  }
  // At the text's end of `len` bytes, after a literal left open there or not: the map ends
  // such a literal just past the text.
  bool matched(size_t len, bool left_open) {
    if (left_open) expect(len);
    return !failed_ && next_ == count_;
  }
  bool failed() const { return failed_; }

 private:
  // The next bound, 1-based, at the 0-based position `at` of the text walked.
  void expect(size_t at) {
    const int64_t want = static_cast<int64_t>(at) + 1 + shift_;
    if (failed_ || next_ >= count_ || bounds_[next_] != want) {
      failed_ = true;
      return;
    }
    ++next_;
  }

  const int32_t* bounds_;  // the entries' fields in order: starts and ends alternate
  size_t count_;
  int64_t shift_;
  size_t next_ = 0;
  bool failed_ = false;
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
  PLUGCC_MASK_TARGET uint64_t keep(uint64_t opener_slash, uint64_t apostrophe, uint64_t close,
                                   uint64_t line_feed, uint64_t literal, size_t base) {
    const uint64_t openers = opener_slash & ~literal;
    const uint64_t markers = openers | (apostrophe & ~literal);
    if (!in_comment && skip == 0 && markers == 0) {  // the common block: no marker at all
      fresh = fresh || line_feed != 0;
      return kAll;
    }
    uint64_t kept = 0;
    unsigned pos = skip;
    skip = 0;
    while (pos < 64) {
      const uint64_t rest = from_bit(pos);
      if (in_comment) {
        const uint64_t closes = close & rest;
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
      const uint64_t starts = ((line_feed << 1) | (fresh ? uint64_t{1} << pos : 0)) & rest;
      uint64_t carry = 0;
      const uint64_t first = add_carry(~(markers | line_feed), starts, carry) & markers & rest;
      const uint64_t opens = first & openers;
      if (opens == 0) {
        fresh = carry != 0 || (line_feed >> 63) != 0;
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

// No branch for a block kept whole: which blocks are is too irregular to predict.
PLUGCC_MASK_TARGET inline void store_kept(char* to, __m512i bytes, uint64_t keep) {
  const __m512i packed = _mm512_maskz_compress_epi8(keep, bytes);
  _mm512_mask_storeu_epi8(to, below(count(keep)), packed);
}

class MaskWalk {
 public:
  MaskWalk(const unsigned char* text, size_t len, char* out, LiteralMap* record,
           bool write_result, bool block_comments, MapCheck* check = nullptr,
           bool block_pass_only = false)
      : text_(text), len_(len), out_(out), record_(record), write_result_(write_result),
        block_comments_(block_comments), block_pass_only_(block_pass_only), check_(check),
        behind_(out) {}

  PLUGCC_MASK_TARGET MaskWalkResult run(std::vector<Span>* kept) {
    if (kept != nullptr) trace_.emplace(*kept);
    Trace* const trace = trace_ ? &*trace_ : nullptr;
    constexpr size_t kStep = size_t{64} << 10;  // the line pass reads it while in cache
    const bool line_pass_only = line_pass_alone();
    for (size_t pos = 0; pos < len_;) {
      const size_t step_end = std::min(len_, pos + kStep);
      if (line_pass_only) {
        middle_ = step_end;
      } else {
        block_run(pos, step_end);
      }
      pos = step_end;
      if (check_ != nullptr && check_->failed()) return MaskWalkResult{false, 0, 0, false, false};
      if (block_pass_only_) continue;
      if (trace != nullptr) trace->block_runs.flush(pos, trace->queue.recorder());
      line_run(middle_ - middle_ % 64);
      if (!write_result_) behind_.release_before(done_);
    }
    if (block_.in_comment) {  // never closed: the marker and all after it stay
      std::memcpy(out_ + middle_, text_ + block_.opener, len_ - block_.opener);
      if (trace != nullptr) trace->queue.recorder().keep(block_.opener, len_);
      middle_ += len_ - block_.opener;
    }
    if (line_pass_only) line_run(middle_);
    const LiteralCarry& literals = line_pass_only ? line_.literals : block_.literals;
    if (check_ != nullptr && !check_->matched(len_, literals.inside != 0)) {
      return MaskWalkResult{false, 0, 0, false, false};
    }
    if (block_pass_only_) {
      ended_in_line_comment_ = !block_.in_comment && !block_.fresh;
      return MaskWalkResult{true, middle_, middle_, block_.in_comment, ended_in_line_comment_};
    }
    line_run(middle_);
    ended_in_line_comment_ = line_.in_comment != 0 ||
                             (block_comments_ && !block_.in_comment && !block_.fresh);
    if (line_.undecided) undo(line_, length_, trace);  // the text ended in its blank run
    if (trace != nullptr) trace->line_runs.close(middle_, trace->mapped);
    const bool ok = (record_ == nullptr || !record_failed_) &&
                    (trace == nullptr || !trace->mapped.failed());
    return MaskWalkResult{ok, middle_, length_, block_.in_comment, ended_in_line_comment_};
  }

 private:
  // The exported line pass alone reads the text itself: the block pass would only copy it.
  bool line_pass_alone() const {
    return !block_comments_ && !block_pass_only_ && check_ != nullptr;
  }

  // What a run of blocks reads and writes, in locals: the output's stores through a char
  // pointer could alias members, which would then be read again after every block.
  struct BlockRun {
    const unsigned char* text;
    size_t len;
    char* out;
    Trace* trace;  // or null
    bool block_comments;
    MapCheck* check;  // or null
    PaddedBlock padded;
  };
  struct LineRun {
    const unsigned char* in;  // the text between the passes
    MapCheck* check;          // null unless the line pass runs alone
    char* out;
    bool write;  // the result, over what the pass has read
    LiteralMap* record;  // null once a bound could not be added
    bool record_failed;
    Trace* trace;
  };

  // The block pass over the blocks from `pos` to `end`, the text between the passes written
  // behind.
  PLUGCC_MASK_TARGET void block_run(size_t pos, size_t end) {
    BlockRun run{text_, len_, out_, trace_ ? &*trace_ : nullptr, block_comments_, check_, {}};
    BlockPass state = block_;
    size_t middle = middle_;
    for (; pos < end; pos += 64) block_step(run, state, middle, pos);
    block_ = state;
    middle_ = middle;
  }

  // The line pass over the text between the passes, from where it stopped up to `end`.
  PLUGCC_MASK_TARGET void line_run(size_t end) {
    const bool alone = line_pass_alone();
    LineRun run{alone ? text_ : reinterpret_cast<const unsigned char*>(out_),
                alone ? check_ : nullptr,
                out_,
                write_result_,
                record_failed_ ? nullptr : record_,
                record_failed_,
                trace_ ? &*trace_ : nullptr};
    LinePass state = line_;
    size_t length = length_;
    size_t pos = done_;
    for (; pos < end; pos += 64) {
      line_step(run, state, length, pos, std::min<size_t>(64, end - pos));
    }
    line_ = state;
    length_ = length;
    done_ = pos < end ? pos : end;
    record_failed_ = run.record_failed;
  }

  [[gnu::always_inline]] PLUGCC_MASK_TARGET static inline void block_step(BlockRun& c,
                                                                        BlockPass& st,
                                                                        size_t& middle,
                                                                        size_t pos) {
    const unsigned char* p = c.padded.at(c.text, c.len, pos);
    const __m512i bytes = _mm512_loadu_si512(p);
    const __m512i next = _mm512_loadu_si512(p + 1);
    const uint64_t quote = equal(bytes, kQuote);
    const uint64_t apostrophe = equal(bytes, kApostrophe);
    const uint64_t line_feed = equal(bytes, kLineFeed);
    const uint64_t opener_slash = equal(bytes, kSlash) & equal(next, kApostrophe);
    const uint64_t close = apostrophe & equal(next, kSlash);
    const Literals lit = find_literals(quote, apostrophe, line_feed, st.literals);
    if (c.check != nullptr) {
      const uint64_t bounds = quote | lit.line_feed_ends;
      if (bounds != 0) c.check->add(pos, bounds);
    }
    const uint64_t valid = below(static_cast<unsigned>(std::min<size_t>(64, c.len - pos)));
    const uint64_t keep =
        c.block_comments
            ? st.keep(opener_slash, apostrophe, close, line_feed, lit.inside, pos) & valid
            : valid;
    if (c.trace != nullptr) c.trace->block_runs.add(keep, pos, c.trace->queue.recorder());
    store_kept(c.out + middle, bytes, keep);
    middle += count(keep);
  }

  // One block of the text between the passes, `n` (1 to 64) bytes of it from `pos`.
  [[gnu::always_inline]] PLUGCC_MASK_TARGET static inline void line_step(LineRun& c,
                                                                       LinePass& st,
                                                                       size_t& length,
                                                                       size_t pos, size_t n) {
    alignas(64) unsigned char tail[64];
    const unsigned char* p = c.in + pos;
    if (n < 64) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, p, n);
      p = tail;
    }
    // Read before anything is written: the output may overwrite these very bytes.
    const __m512i bytes = _mm512_loadu_si512(p);
    const uint64_t quote = equal(bytes, kQuote);
    const uint64_t apostrophe = equal(bytes, kApostrophe);
    const uint64_t line_feed = equal(bytes, kLineFeed);
    const uint64_t blank = equal(bytes, kBlank) | equal(bytes, kTab);
    const uint64_t dollar = equal(bytes, kMetacommandSign);
    const Literals lit = find_literals(quote, apostrophe, line_feed, st.literals);
    if (c.check != nullptr) {
      const uint64_t bounds = quote | lit.line_feed_ends;
      if (bounds != 0) c.check->add(pos, bounds);
    }
    if (c.record != nullptr) {
      const uint64_t bounds = quote | lit.line_feed_ends;
      if (bounds != 0 && !c.record->add_bounds(pos / 64, bounds, lit.line_feed_ends)) {
        c.record = nullptr;  // the map says so itself; the walk goes on
        c.record_failed = true;
      }
    }

    const uint64_t code_apostrophe = apostrophe & ~lit.inside;
    if (code_apostrophe == 0 && (st.in_comment | st.blanks) == 0 && !st.undecided) {
      // Most blocks of most texts: no comment starts, none runs on. Everything stays.
      const uint64_t keep = below(static_cast<unsigned>(n));
      if (c.trace != nullptr) c.trace->line_runs.add(keep, pos, c.trace->mapped);
      if (c.write) store_kept(c.out + length, bytes, keep);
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
    // The first byte after each apostrophe's blanks.
    uint64_t blank_carry = st.blanks;
    const uint64_t landed = add_carry(blank, starts << 1, blank_carry) & ~blank;

    uint64_t stays = 0;       // comment bytes that stay: metacommands, and undecided ones
    uint64_t meta_starts = 0;
    uint64_t undecided_start = 0;
    const uint64_t to_line_end = below(line_feed == 0 ? 64 : first_bit(line_feed));
    if (st.meta_runs_on) stays |= comments & to_line_end;
    if (st.undecided && (~blank) != 0) {  // the undecided comment's blank run ends here
      const bool meta = (dollar >> first_bit(~blank)) & 1;
      st.undecided = false;
      if (meta) {
        stays |= comments & to_line_end;
      } else {
        undo(st, length, c.trace);
      }
    } else if (st.undecided) {
      stays |= comments;  // blanks throughout: still undecided
    }
    if ((landed & dollar) != 0 || blank_carry != 0 || (starts >> 63) != 0) {
      // A metacommand here, or a comment whose blanks run into the next block: rare, taken
      // one comment at a time.
      for (uint64_t left = starts; left != 0; left &= left - 1) {
        const unsigned at = first_bit(left);
        const uint64_t after = ~blank & from_bit(at + 1);
        if (after == 0) {
          undecided_start = uint64_t{1} << at;
          break;
        }
        if (((dollar >> first_bit(after)) & 1) == 0) continue;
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
      if (c.trace != nullptr) c.trace->line_runs.close(pos - 1, c.trace->mapped);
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
    keep &= below(static_cast<unsigned>(n));
    if (c.trace != nullptr) c.trace->line_runs.add(keep, pos, c.trace->mapped);
    if (c.write) store_kept(c.out + length, bytes, keep);
    length += count(keep);

    st.line_start = line_carry | (line_feed >> 63);
    st.in_comment = comment_carry;
    st.blanks = blank_carry | (starts >> 63);
    st.last_line_feed_free = ((free_line_feeds >> 63) & 1) != 0;
    st.meta_runs_on = comment_carry != 0 && (stays >> 63) != 0 && !st.undecided;
  }

  // The undecided comment is a comment after all: what was written of it goes.
  [[gnu::always_inline]] static inline void undo(LinePass& st, size_t& length, Trace* trace) {
    length = st.undo_out;
    if (trace != nullptr) trace->line_runs.close(st.undo_middle, trace->mapped);
    st.undecided = false;
  }

  const unsigned char* text_;
  size_t len_;
  char* out_;
  LiteralMap* record_;
  bool record_failed_ = false;
  bool write_result_;
  bool block_comments_;
  bool block_pass_only_;
  MapCheck* check_;
  PagesBehind behind_;  // of `out_`, when no result is written
  BlockPass block_;
  LinePass line_;
  size_t middle_ = 0;  // bytes of the text between the passes written so far
  size_t done_ = 0;    // of them, read by the line pass
  size_t length_ = 0;  // bytes of the result
  // The walk ended inside a line comment, its line running on past the text: in the block
  // pass, one where a marker came after the last line feed and opened no block comment.
  bool ended_in_line_comment_ = false;
  std::optional<Trace> trace_;
};

}  // namespace

bool mask_walk_available() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt");
  }();
  return available;
}

MaskWalkResult mask_walk(const unsigned char* text, size_t len, char* out, LiteralMap* record,
                         std::vector<Span>* kept, bool write_result, bool block_comments) {
  MaskWalk walk(text, len, out, record, write_result, block_comments);
  return walk.run(kept);
}

MaskPassResult mask_walk_pass(const unsigned char* text, size_t len, char* out,
                              const MapPart& map, bool block_pass) {
  MapCheck check(map);
  MaskWalk walk(text, len, out, nullptr, true, block_pass, &check, block_pass);
  const MaskWalkResult walked = walk.run(nullptr);
  return MaskPassResult{walked.ok, walked.length, walked.left_open, walked.in_line_comment};
}

}  // namespace plugcc
