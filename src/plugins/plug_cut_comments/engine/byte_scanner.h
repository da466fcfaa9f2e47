#pragma once
// Finds the bytes the engine cares about. The text is classified a chunk of 64-byte blocks
// at a time into bit masks, with AVX-512 or AVX2 compares where the processor has them and
// SSE2 (always there on x86-64) otherwise; the passes then walk the masks instead of the bytes.
#include <emmintrin.h>
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "comment_syntax.h"
#include "literal_map.h"

namespace plugcc {

// One 64-byte block of text as the kernels classify it: bit i stands for byte i of the block.
struct ClassifiedBlock {
  uint64_t quote;
  uint64_t apostrophe;
  uint64_t line_feed;
  uint64_t close;         // "'/": an apostrophe with a slash right behind it
  uint64_t opener;        // "/'": the slash, an apostrophe right behind it
  uint64_t quote_parity;  // the prefix parity of `quote`
};  // six masks, 48 bytes: a larger record makes the kernels markedly slower

// The same block as the scanner's questions read it, once the literals are known.
struct BlockMasks {
  uint64_t apostrophe;
  uint64_t line_feed;
  uint64_t close;
  uint64_t opener;  // the slash of each "/'" outside every literal: a block comment may open
  // Set on the bytes inside a literal (for a walk that finds them itself, from the opening
  // quote up to the byte before the literal's end).
  uint64_t in_literal;
  // The line feeds that end a literal holding an apostrophe (a walk that finds the literals).
  uint64_t guarded;
};

namespace simd {

// Each kernel classifies the 64 bytes at p and the byte after them (so that a "'/" across two
// blocks is seen); the caller guarantees all 65 are readable.
inline uint64_t sse2_bits(__m128i hit) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit)));
}

inline ClassifiedBlock classify_sse2(const unsigned char* p) {
  const __m128i quote = _mm_set1_epi8(kQuote);
  const __m128i apostrophe = _mm_set1_epi8(kApostrophe);
  const __m128i line_feed = _mm_set1_epi8(kLineFeed);
  const __m128i slash = _mm_set1_epi8(kSlash);
  ClassifiedBlock m{0, 0, 0, 0, 0, 0};
  uint64_t slash_after = 0;
  uint64_t slash_here = 0;
  uint64_t apostrophe_after = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i + 1));
    const int shift = 16 * i;
    m.quote |= sse2_bits(_mm_cmpeq_epi8(bytes, quote)) << shift;
    m.apostrophe |= sse2_bits(_mm_cmpeq_epi8(bytes, apostrophe)) << shift;
    m.line_feed |= sse2_bits(_mm_cmpeq_epi8(bytes, line_feed)) << shift;
    slash_after |= sse2_bits(_mm_cmpeq_epi8(next, slash)) << shift;
    slash_here |= sse2_bits(_mm_cmpeq_epi8(bytes, slash)) << shift;
    apostrophe_after |= sse2_bits(_mm_cmpeq_epi8(next, apostrophe)) << shift;
  }
  m.close = m.apostrophe & slash_after;
  m.opener = slash_here & apostrophe_after;
  m.quote_parity = prefix_parity(m.quote);
  return m;
}

__attribute__((target("avx2"))) inline uint64_t avx2_bits(__m256i hit) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hit)));
}

__attribute__((target("avx2,pclmul"))) inline ClassifiedBlock classify_avx2(
    const unsigned char* p) {
  const __m256i quote = _mm256_set1_epi8(kQuote);
  const __m256i apostrophe = _mm256_set1_epi8(kApostrophe);
  const __m256i line_feed = _mm256_set1_epi8(kLineFeed);
  const __m256i slash = _mm256_set1_epi8(kSlash);
  ClassifiedBlock m{0, 0, 0, 0, 0, 0};
  uint64_t slash_after = 0;
  uint64_t slash_here = 0;
  uint64_t apostrophe_after = 0;
  for (int i = 0; i < 2; ++i) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i + 1));
    const int shift = 32 * i;
    m.quote |= avx2_bits(_mm256_cmpeq_epi8(bytes, quote)) << shift;
    m.apostrophe |= avx2_bits(_mm256_cmpeq_epi8(bytes, apostrophe)) << shift;
    m.line_feed |= avx2_bits(_mm256_cmpeq_epi8(bytes, line_feed)) << shift;
    slash_after |= avx2_bits(_mm256_cmpeq_epi8(next, slash)) << shift;
    slash_here |= avx2_bits(_mm256_cmpeq_epi8(bytes, slash)) << shift;
    apostrophe_after |= avx2_bits(_mm256_cmpeq_epi8(next, apostrophe)) << shift;
  }
  m.close = m.apostrophe & slash_after;
  m.opener = slash_here & apostrophe_after;
  m.quote_parity = prefix_parity_clmul(m.quote);
  return m;
}

// One 64-byte compare per byte sought, straight into a mask.
__attribute__((target("avx512bw,pclmul"))) inline ClassifiedBlock classify_avx512(
    const unsigned char* p) {
  const __m512i bytes = _mm512_loadu_si512(p);
  const __m512i next = _mm512_loadu_si512(p + 1);
  ClassifiedBlock m{0, 0, 0, 0, 0, 0};
  m.quote = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kQuote));
  m.apostrophe = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kApostrophe));
  m.line_feed = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kLineFeed));
  m.close = m.apostrophe & _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8(kSlash));
  m.opener = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kSlash)) &
             _mm512_cmpeq_epi8_mask(next, _mm512_set1_epi8(kApostrophe));
  m.quote_parity = prefix_parity_clmul(m.quote);
  return m;
}

// Room for a block at the end of the text, where fewer than 65 bytes remain: the bytes past
// the end are zero, which is none of the bytes sought, and nothing past the text is read.
struct TailBlock {
  alignas(32) unsigned char bytes[96];
  TailBlock(const unsigned char* text, size_t len, size_t at) : bytes{} {
    std::memcpy(bytes, text + at, len - at < 65 ? len - at : 65);
  }
};

// Each classifies `count` blocks from block `first` of a text of `len` bytes into `out`.
inline void classify_run_sse2(const unsigned char* text, size_t len, size_t first,
                              size_t count, ClassifiedBlock* out) {
  for (size_t i = 0, at = first * 64; i < count; ++i, at += 64) {
    out[i] = at + 65 <= len ? classify_sse2(text + at)
                            : classify_sse2(TailBlock(text, len, at).bytes);
  }
}

__attribute__((target("avx2,pclmul"))) inline void classify_run_avx2(
    const unsigned char* text, size_t len, size_t first, size_t count, ClassifiedBlock* out) {
  for (size_t i = 0, at = first * 64; i < count; ++i, at += 64) {
    out[i] = at + 65 <= len ? classify_avx2(text + at)
                            : classify_avx2(TailBlock(text, len, at).bytes);
  }
}

__attribute__((target("avx512bw,pclmul"))) inline void classify_run_avx512(
    const unsigned char* text, size_t len, size_t first, size_t count, ClassifiedBlock* out) {
  for (size_t i = 0, at = first * 64; i < count; ++i, at += 64) {
    out[i] = at + 65 <= len ? classify_avx512(text + at)
                            : classify_avx512(TailBlock(text, len, at).bytes);
  }
}

using ClassifyRun = void (*)(const unsigned char*, size_t, size_t, size_t, ClassifiedBlock*);

// Chosen once per process; the answer never changes while it runs.
inline ClassifyRun classify_run_for_this_cpu() {
  static const ClassifyRun chosen = [] {
    __builtin_cpu_init();  // callable before the C library's constructors have run
    const bool pclmul = __builtin_cpu_supports("pclmul");
    if (pclmul && __builtin_cpu_supports("avx512bw")) return classify_run_avx512;
    if (pclmul && __builtin_cpu_supports("avx2")) return classify_run_avx2;
    return classify_run_sse2;
  }();
  return chosen;
}

}  // namespace simd

// Where the bytes of a text whose end is not known yet come from: more(self, want, done,
// &ended) makes at least `want` bytes readable, or every byte there is and then sets
// `ended`, and answers how many are readable. The bytes already readable never change; the
// walk reads none before `done` again.
struct TextFeed {
  size_t (*more)(void* self, size_t want, size_t done, bool* ended);
  void* self;
};

// A zero-terminated text as a feed: its end is found a step at a time as the walk needs more
// of it, so each byte is read from memory once, instead of once by strlen and again by the
// walk. Looking stops a step past `give_up` bytes: the text is then known to be longer.
class TerminatedText {
 public:
  TerminatedText(const char* text, size_t give_up) : text_(text), give_up_(give_up) {}
  TextFeed feed() { return TextFeed{&more, this}; }

 private:
  static size_t more(void* self, size_t want, size_t /*done*/, bool* ended) {
    constexpr size_t kStep = size_t{64} << 10;
    auto& t = *static_cast<TerminatedText*>(self);
    const size_t upto = want > t.known_ + kStep ? want : t.known_ + kStep;
    // memchr reads as if byte by byte and stops at the zero: nothing past the text is read.
    const void* zero = std::memchr(t.text_ + t.known_, 0, upto - t.known_);
    if (zero != nullptr) {
      t.known_ = static_cast<size_t>(static_cast<const char*>(zero) - t.text_);
      *ended = true;
    } else {
      t.known_ = upto;
      *ended = t.known_ > t.give_up_;
    }
    return t.known_;
  }

  const char* text_;
  size_t give_up_;
  size_t known_ = 0;  // bytes known to come before the zero
};

// Answers "first position at or after `from` holding one of the bytes a mask picks". The
// masks are made a window of blocks at a time, in text order, each block once: questions
// whose `from` never decreases (one forward walk, as every pass is) make the walk linear.
// The literals come from the map built before (`literals_from`), or the scanner finds them
// itself; then, given a map that has been started (`record`), it also writes them into it.
class ByteScanner {
 public:
  ByteScanner(const unsigned char* text, size_t len, LiteralMap* record = nullptr,
              const MapPart* literals_from = nullptr)
      : text_(text),
        len_(len),
        readable_(len),
        blocks_((len + 63) / 64),
        run_(simd::classify_run_for_this_cpu()),
        record_(record),
        literals_from_(literals_from) {
    if (literals_from_ != nullptr) {
      entry_ = literals_from_->begin;
      entries_end_ = literals_from_->end;
    }
  }
  // A text whose bytes `feed` hands over as the walk needs them, into `text`; it finds the
  // literals itself.
  ByteScanner(const unsigned char* text, TextFeed feed, LiteralMap* record = nullptr)
      : ByteScanner(text, kNotYetKnown, record) {
    readable_ = 0;
    blocks_ = 0;
    feed_ = feed;
    fed_ = true;
  }

  // The text's length. While a feed has not ended it is larger than any position.
  size_t length() const { return len_; }
  // Whether the byte at `at` exists; it may then be read from the text.
  bool readable(size_t at) {
    if (at < readable_) return true;
    if (fed_) feed_more(at + 1);
    return at < readable_;
  }

  // The first apostrophe outside every literal: one that may start a comment.
  size_t next_code_apostrophe(size_t from) { return next_code_apostrophe_before(from, len_); }
  size_t next_code_apostrophe_before(size_t from, size_t limit) {
    return next_before<kCodeApostrophes>(from, limit);
  }
  size_t next_line_feed(size_t from) { return next_line_feed_before(from, len_); }
  size_t next_line_feed_before(size_t from, size_t limit) {
    return next_before<kLineFeeds>(from, limit);
  }
  // The apostrophe of the first "'/" in [from, limit), or `limit`.
  size_t next_close(size_t from, size_t limit) { return next_before<kCloses>(from, limit); }
  // The slash of the first "/'" outside every literal in [from, limit), or `limit`.
  size_t next_opener_before(size_t from, size_t limit) {
    return next_before<kOpeners>(from, limit);
  }
  // The first of those slashes and of the apostrophes outside every literal.
  size_t next_marker_before(size_t from, size_t limit) {
    return next_before<kMarkers>(from, limit);
  }

  // Where the window holding `from` ends (at most the text's end): questions up to there
  // ask no block again that the walk has left. The length when `from` lies past the text.
  size_t window_end_from(size_t from) {
    if (!have_block(from / 64)) return len_;
    masks(from / 64);
    const size_t end = (first_ + count_) * 64;
    return end < len_ ? end : len_;
  }
  // The last line feed in [from, to), or `to`; both within the window of the last question.
  size_t last_line_feed_in(size_t from, size_t to) {
    if (from >= to) return to;
    const size_t first_block = from / 64;
    size_t block = (to - 1) / 64;
    uint64_t bits = window_[block - first_].line_feed;
    if (to % 64 != 0) bits &= (uint64_t{1} << (to % 64)) - 1;
    for (;;) {
      if (block == first_block) bits &= ~uint64_t{0} << (from % 64);
      if (bits != 0) return block * 64 + 63 - static_cast<size_t>(__builtin_clzll(bits));
      if (block == first_block) return to;
      bits = window_[--block - first_].line_feed;
    }
  }

  // Whether the line feed at `lf` ends a literal that holds an apostrophe (a scanner that
  // finds the literals itself). `lf` lies in the block of the last answer or the one before.
  bool guarded(size_t lf) {
    const size_t block = lf / 64;
    const BlockMasks& m = block + 1 == first_ ? previous_ : masks(block);
    return (m.guarded >> (lf % 64)) & 1;
  }

  // Classifies what is left of the text, so that a map being written is complete.
  void run_to_end() {
    while (have_block(first_ + count_)) masks(first_ + count_);
  }

 private:
  static constexpr size_t kWindow = 64;  // blocks: 4 KiB of text, 3 KiB of masks
  static_assert(kWindow <= 64, "a window summary is one 64-bit mask");

  // The bytes a question asks for.
  enum Wanted { kCodeApostrophes, kLineFeeds, kCloses, kOpeners, kMarkers, kWantedKinds };
  template <Wanted kind>
  static uint64_t wanted(const BlockMasks& m) {
    if constexpr (kind == kCodeApostrophes) return m.apostrophe & ~m.in_literal;
    if constexpr (kind == kLineFeeds) return m.line_feed;
    if constexpr (kind == kCloses) return m.close;
    if constexpr (kind == kOpeners) return m.opener;
    if constexpr (kind == kMarkers) return m.opener | (m.apostrophe & ~m.in_literal);
    return 0;
  }

  // The first such byte in [from, limit), or `limit` (at most the length) when none lies
  // there. Blocks of the window without one are passed over by the window's summary.
  template <Wanted kind>
  size_t next_before(size_t from, size_t limit) {
    if (from >= limit) return limit;
    size_t block = from / 64;
    if (!have_block(block)) return limit < len_ ? limit : len_;  // the text ended before
    const size_t last_block = (limit - 1) / 64;
    uint64_t bits = wanted<kind>(masks(block)) & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
      const size_t in_window = block - first_;  // masks(block) put the block in the window
      const uint64_t later =
          in_window == 63 ? 0 : summary_[kind] & (~uint64_t{0} << (in_window + 1));
      if (later != 0) {
        block = first_ + static_cast<size_t>(__builtin_ctzll(later));
        if (block > last_block) return limit;
        bits = wanted<kind>(window_[block - first_]);
        break;
      }
      block = first_ + count_;
      if (block > last_block) return limit;
      if (!have_block(block)) return limit < len_ ? limit : len_;
      bits = wanted<kind>(masks(block));
    }
    const size_t at = block * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    return at < limit ? at : limit;
  }
  static constexpr size_t kNotYetKnown = ~size_t{0} >> 1;

  bool have_block(size_t block) {
    if (block < blocks_) return true;
    if (fed_) feed_more((block + kWindow) * 64 + 1);
    return block < blocks_;
  }

  // Takes more bytes from the feed: a block is classified once the byte after it is there
  // too (a "'/" across two blocks), or once the text has ended.
  void feed_more(size_t want) {
    if (ended_) return;
    // The passes read back at most to the byte before the window (a line feed before a
    // comment); the masks of the window are made.
    const size_t done = first_ > 0 ? (first_ - 1) * 64 : 0;
    readable_ = feed_.more(feed_.self, want, done, &ended_);
    if (ended_) {
      len_ = readable_;
      blocks_ = (len_ + 63) / 64;
    } else {
      blocks_ = (readable_ - 1) / 64;
    }
  }

  const BlockMasks& masks(size_t block) {
    if (block < first_) restart();  // a walk that went back: never done by the passes
    while (block - first_ >= count_) {
      // At or past the end no window would ever hold the block: it holds no byte either.
      if (first_ + count_ >= blocks_) return kPastTheEnd;
      advance();
    }
    return window_[block - first_];
  }
  static constexpr BlockMasks kPastTheEnd{0, 0, 0, 0, 0, 0};

  // Classifies the window after the current one. Out of line: it runs once per 4 KiB, and
  // the questions that call it stay small enough to be inlined into the passes.
  __attribute__((noinline)) void advance() {
    if (count_ > 0) previous_ = window_[count_ - 1];
    first_ += count_;
    if (fed_ && blocks_ - first_ < kWindow) feed_more((first_ + kWindow) * 64 + 1);
    count_ = blocks_ - first_ < kWindow ? blocks_ - first_ : kWindow;
    run_(text_, len_, first_, count_, classified_);
    if (literals_from_ != nullptr) {
      literals_from_map();
    } else {
      find_literals();
    }
    // Which blocks of the window hold a byte each question asks for.
    for (uint64_t& s : summary_) s = 0;
    for (size_t i = 0; i < count_; ++i) {
      summary_[kCodeApostrophes] |= uint64_t{wanted<kCodeApostrophes>(window_[i]) != 0} << i;
      summary_[kLineFeeds] |= uint64_t{wanted<kLineFeeds>(window_[i]) != 0} << i;
      summary_[kCloses] |= uint64_t{wanted<kCloses>(window_[i]) != 0} << i;
      summary_[kOpeners] |= uint64_t{wanted<kOpeners>(window_[i]) != 0} << i;
      summary_[kMarkers] |= uint64_t{wanted<kMarkers>(window_[i]) != 0} << i;
    }
  }

  // The literals carry over from block to block, which is why no block is ever skipped.
  void find_literals() {
    for (size_t i = 0; i < count_; ++i) {
      const ClassifiedBlock& c = classified_[i];
      BlockMasks& m = window_[i];
      uint64_t line_feed_ends;
      const uint64_t state = literal_bytes(c.quote_parity, c.line_feed, inside_, line_feed_ends);
      m = BlockMasks{c.apostrophe, c.line_feed, c.close, c.opener & ~state, state,
                     apostrophe_carried_to(state, c.apostrophe, line_feed_ends,
                                           run_has_apostrophe_)};
      if (record_ != nullptr && first_ + i == recorded_) {  // each block once, in order
        ++recorded_;
        // The bounds: every quote (it opens or closes) and every line feed that ends a literal.
        const uint64_t bound = c.quote | line_feed_ends;
        if (bound != 0 && !record_->add_bounds(first_ + i, bound, line_feed_ends)) {
          record_ = nullptr;  // the map has failed and says so; the walk itself goes on
        }
      }
    }
  }

  // Marks the bytes the map places inside a literal: those with ISTARTPOS < position <
  // IENDPOS, 0-based [ISTARTPOS, IENDPOS - 1). The map's entries are in text order.
  void literals_from_map() {
    for (size_t i = 0; i < count_; ++i) {
      const ClassifiedBlock& c = classified_[i];
      window_[i] = BlockMasks{c.apostrophe, c.line_feed, c.close, c.opener, 0, 0};
    }
    const size_t base = first_ * 64;
    const size_t stop = base + count_ * 64;
    const int64_t shift = literals_from_->shift;
    for (; entry_ != entries_end_; ++entry_) {
      const auto begin = static_cast<size_t>(entry_->ISTARTPOS - shift);
      const auto end = static_cast<size_t>(entry_->IENDPOS - 1 - shift);
      if (begin >= stop) break;
      for (size_t at = begin > base ? begin : base; at < end && at < stop;) {
        const size_t block_end = (at / 64 + 1) * 64;
        const size_t upto = end < block_end ? end : block_end;
        const uint64_t ones = upto - at == 64 ? ~uint64_t{0} : (uint64_t{1} << (upto - at)) - 1;
        window_[at / 64 - first_].in_literal |= ones << (at % 64);
        at = upto;
      }
      if (end > stop) break;  // runs on into the next window
    }
    // The map asked at the slash, as the passes ask.
    for (size_t i = 0; i < count_; ++i) window_[i].opener &= ~window_[i].in_literal;
  }

  void restart() {
    first_ = count_ = 0;
    inside_ = 0;  // the blocks already written into the map are not written again
    run_has_apostrophe_ = 0;
    if (literals_from_ != nullptr) entry_ = literals_from_->begin;
  }

  const unsigned char* text_;
  size_t len_;
  size_t readable_;  // bytes that may be read
  size_t blocks_;    // blocks that may be classified
  TextFeed feed_{nullptr, nullptr};
  bool fed_ = false;
  bool ended_ = false;
  simd::ClassifyRun run_;
  LiteralMap* record_;
  const MapPart* literals_from_;
  const TQUOTEPOSITIONS* entry_ = nullptr;  // the first entry that may reach this window
  const TQUOTEPOSITIONS* entries_end_ = nullptr;
  size_t first_ = 0;
  size_t count_ = 0;
  uint64_t inside_ = 0;              // all ones while a literal runs on from the block before
  uint64_t run_has_apostrophe_ = 0;  // 1 when that literal holds an apostrophe
  size_t recorded_ = 0;              // blocks written into the map so far
  BlockMasks previous_{};            // the last block of the window before
  uint64_t summary_[kWantedKinds] = {};  // bit i: block first_ + i holds such a byte
  ClassifiedBlock classified_[kWindow];  // the kernels' masks of the window
  BlockMasks window_[kWindow];
};

// The passes' question "does the line feed at `lf` end a literal the walk stopped in?",
// answered from the walk's own masks, for a text whose map is not built first. It gives
// what the map built from the same text would.
class LiteralTracker {
 public:
  explicit LiteralTracker(ByteScanner& scan) : scan_(scan) {}
  bool guards(const unsigned char* /*text*/, size_t lf) { return scan_.guarded(lf); }

 private:
  ByteScanner& scan_;
};

}  // namespace plugcc
