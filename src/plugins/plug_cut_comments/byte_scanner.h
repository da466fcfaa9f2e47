#pragma once
// Finds the bytes the engine cares about. The text is classified a chunk of 64-byte blocks
// at a time into bit masks, with AVX2 compares where the processor has them and SSE2 (always
// there on x86-64) otherwise; the passes then walk the masks instead of the bytes.
#include <emmintrin.h>
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "literal_map.h"

namespace plugcc {

// One 64-byte block of text: bit i stands for byte i of the block.
struct BlockMasks {
  uint64_t quote;       // '"'
  uint64_t apostrophe;  // '\''
  uint64_t line_feed;   // '\n'
  uint64_t close;       // "'/": an apostrophe with a slash right behind it
  // The literals, as the map of this text has them: set from each opening quote up to the
  // byte before the literal's end, and the bounds, every quote (it opens or closes) and
  // every line feed that ends a literal left open.
  uint64_t in_literal;
  uint64_t bound;
};

namespace simd {

// Both kernels classify the 64 bytes at p and the byte after them (so that a "'/" across two
// blocks is seen); the caller guarantees all 65 are readable.
inline uint64_t sse2_bits(__m128i hit) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit)));
}

inline BlockMasks classify_sse2(const unsigned char* p) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i apostrophe = _mm_set1_epi8('\'');
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i slash = _mm_set1_epi8('/');
  BlockMasks m{0, 0, 0, 0, 0, 0};
  uint64_t slash_after = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i + 1));
    const int shift = 16 * i;
    m.quote |= sse2_bits(_mm_cmpeq_epi8(bytes, quote)) << shift;
    m.apostrophe |= sse2_bits(_mm_cmpeq_epi8(bytes, apostrophe)) << shift;
    m.line_feed |= sse2_bits(_mm_cmpeq_epi8(bytes, line_feed)) << shift;
    slash_after |= sse2_bits(_mm_cmpeq_epi8(next, slash)) << shift;
  }
  m.close = m.apostrophe & slash_after;
  return m;
}

__attribute__((target("avx2"))) inline uint64_t avx2_bits(__m256i hit) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hit)));
}

__attribute__((target("avx2"))) inline BlockMasks classify_avx2(const unsigned char* p) {
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i apostrophe = _mm256_set1_epi8('\'');
  const __m256i line_feed = _mm256_set1_epi8('\n');
  const __m256i slash = _mm256_set1_epi8('/');
  BlockMasks m{0, 0, 0, 0, 0, 0};
  uint64_t slash_after = 0;
  for (int i = 0; i < 2; ++i) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i + 1));
    const int shift = 32 * i;
    m.quote |= avx2_bits(_mm256_cmpeq_epi8(bytes, quote)) << shift;
    m.apostrophe |= avx2_bits(_mm256_cmpeq_epi8(bytes, apostrophe)) << shift;
    m.line_feed |= avx2_bits(_mm256_cmpeq_epi8(bytes, line_feed)) << shift;
    slash_after |= avx2_bits(_mm256_cmpeq_epi8(next, slash)) << shift;
  }
  m.close = m.apostrophe & slash_after;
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
                              size_t count, BlockMasks* out) {
  for (size_t i = 0, at = first * 64; i < count; ++i, at += 64) {
    out[i] = at + 65 <= len ? classify_sse2(text + at)
                            : classify_sse2(TailBlock(text, len, at).bytes);
  }
}

__attribute__((target("avx2"))) inline void classify_run_avx2(const unsigned char* text,
                                                               size_t len, size_t first,
                                                               size_t count, BlockMasks* out) {
  for (size_t i = 0, at = first * 64; i < count; ++i, at += 64) {
    out[i] = at + 65 <= len ? classify_avx2(text + at)
                            : classify_avx2(TailBlock(text, len, at).bytes);
  }
}

using ClassifyRun = void (*)(const unsigned char*, size_t, size_t, size_t, BlockMasks*);

// Chosen once per process; the answer never changes while it runs.
inline ClassifyRun classify_run_for_this_cpu() {
  static const ClassifyRun chosen = [] {
    __builtin_cpu_init();  // callable before the C library's constructors have run
    return __builtin_cpu_supports("avx2") ? classify_run_avx2 : classify_run_sse2;
  }();
  return chosen;
}

}  // namespace simd

// Bit i is the parity of bits 0 to i of `bits`.
inline uint64_t prefix_parity(uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

// Answers "first position at or after `from` holding one of the bytes a mask picks". The
// masks are made a window of blocks at a time, in text order, each block once: questions
// whose `from` never decreases (one forward walk, as every pass is) make the walk linear.
// Given a map that has been started, the scanner also writes the literals it finds into it.
class ByteScanner {
 public:
  ByteScanner(const unsigned char* text, size_t len, LiteralMap* record = nullptr)
      : text_(text),
        len_(len),
        blocks_((len + 63) / 64),
        run_(simd::classify_run_for_this_cpu()),
        record_(record) {}

  // The position, or the text's length when no such byte follows. `pick` maps a block's
  // masks to the mask of the bytes wanted.
  template <class Pick>
  size_t next(size_t from, Pick pick) {
    return next_before(from, len_, pick);
  }
  // The same within [from, limit): `limit` (at most the length) when none lies there.
  template <class Pick>
  size_t next_before(size_t from, size_t limit, Pick pick) {
    if (from >= limit) return limit;
    size_t block = from / 64;
    const size_t last_block = (limit - 1) / 64;
    uint64_t bits = pick(masks(block)) & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++block > last_block) return limit;
      bits = pick(masks(block));
    }
    const size_t at = block * 64 + static_cast<size_t>(__builtin_ctzll(bits));
    return at < limit ? at : limit;
  }

  size_t next_quote(size_t from) {
    return next(from, [](const BlockMasks& m) { return m.quote; });
  }
  size_t next_apostrophe(size_t from) {
    return next(from, [](const BlockMasks& m) { return m.apostrophe; });
  }
  size_t next_line_feed(size_t from) {
    return next(from, [](const BlockMasks& m) { return m.line_feed; });
  }
  // The apostrophe of the first "'/" in [from, limit), or `limit`.
  size_t next_close(size_t from, size_t limit) {
    return next_before(from, limit, [](const BlockMasks& m) { return m.close; });
  }
  size_t next_quote_or_line_feed(size_t from) {
    return next(from, [](const BlockMasks& m) { return m.quote | m.line_feed; });
  }

  // The first literal bound at or after `from`: for a position inside a literal, its end.
  size_t next_bound(size_t from) {
    return next(from, [](const BlockMasks& m) { return m.bound; });
  }
  // Whether the byte at `pos` (not a quote) lies inside a literal.
  bool in_literal(size_t pos) { return (masks(pos / 64).in_literal >> (pos % 64)) & 1; }

  // Classifies what is left of the text, so that a map being written is complete.
  void run_to_end() {
    if (blocks_ > 0) masks(blocks_ - 1);
  }

 private:
  static constexpr size_t kWindow = 64;  // blocks: 4 KiB of text, 3 KiB of masks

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

  // Classifies the window after the current one. The literals carry over from block to
  // block, which is why no block is ever skipped. Out of line: it runs once per 4 KiB, and
  // the questions that call it stay small enough to be inlined into the passes.
  __attribute__((noinline)) void advance() {
    first_ += count_;
    count_ = blocks_ - first_ < kWindow ? blocks_ - first_ : kWindow;
    run_(text_, len_, first_, count_, window_);
    for (size_t i = 0; i < count_; ++i) {
      BlockMasks& m = window_[i];
      // The quotes alone: 1 from each opening quote up to the byte before the closing one.
      uint64_t state = prefix_parity(m.quote) ^ inside_;
      uint64_t line_feed_ends = 0;
      for (uint64_t open = m.line_feed & state; open != 0; open = m.line_feed & state) {
        const uint64_t at = open & (~open + 1);  // the first line feed inside: it ends its literal
        line_feed_ends |= at;
        state ^= ~(at - 1);  // from there on the quotes count afresh
      }
      m.in_literal = state;
      m.bound = m.quote | line_feed_ends;
      inside_ = ~uint64_t{0} * (state >> 63);
      if (record_ != nullptr && first_ + i == recorded_) {  // each block once, in order
        ++recorded_;
        if (m.bound != 0 && !record_->add_bounds(first_ + i, m.bound, line_feed_ends)) {
          record_ = nullptr;  // the map has failed and says so; the walk itself goes on
        }
      }
    }
  }

  void restart() {
    first_ = count_ = 0;
    inside_ = 0;  // the blocks already written into the map are not written again
  }

  const unsigned char* text_;
  size_t len_;
  size_t blocks_;
  simd::ClassifyRun run_;
  LiteralMap* record_;
  size_t first_ = 0;
  size_t count_ = 0;
  uint64_t inside_ = 0;  // all ones while a literal runs on from the block before
  size_t recorded_ = 0;  // blocks written into the map so far
  BlockMasks window_[kWindow];
};

// The passes' question "which literal holds this marker?" answered from the walk's own
// masks, for a text whose map is not built first. It gives what the map built from the same
// text would: a slash right before an apostrophe lies in a literal exactly when the
// apostrophe does, and in the same one, so the apostrophe (always in the window) is asked.
class LiteralTracker {
 public:
  explicit LiteralTracker(ByteScanner& scan) : scan_(scan) {}
  // IENDPOS (1-based) of the literal holding the byte at `apostrophe`, or 0. A literal left
  // open on a last line without a line feed ends at the text's length plus one.
  int64_t end_of_literal_holding(size_t /*probe*/, size_t apostrophe) {
    if (!scan_.in_literal(apostrophe)) return 0;
    return static_cast<int64_t>(scan_.next_bound(apostrophe)) + 1;
  }

 private:
  ByteScanner& scan_;
};

}  // namespace plugcc
