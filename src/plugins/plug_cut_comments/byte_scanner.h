#pragma once
// Finds the bytes the engine cares about. The text is classified a chunk of 64-byte blocks
// at a time into bit masks, with AVX2 compares where the processor has them and SSE2 (always
// there on x86-64) otherwise; the passes then walk the masks instead of the bytes.
#include <emmintrin.h>
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plugcc {

// One 64-byte block of text: bit i stands for byte i of the block.
struct BlockMasks {
  uint64_t quote;       // '"'
  uint64_t apostrophe;  // '\''
  uint64_t line_feed;   // '\n'
  uint64_t close;       // "'/": an apostrophe with a slash right behind it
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
  BlockMasks m{0, 0, 0, 0};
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
  BlockMasks m{0, 0, 0, 0};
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

// Answers "first position at or after `from` holding one of the bytes a mask picks". The
// masks are made a window of blocks at a time, and a window is made again only when a
// question falls outside it; questions whose `from` never decreases (one forward walk, as
// every pass is) classify each block at most once, so the walk is linear in the text.
class ByteScanner {
 public:
  ByteScanner(const unsigned char* text, size_t len)
      : text_(text), len_(len), blocks_((len + 63) / 64), run_(simd::classify_run_for_this_cpu()) {}

  // The position, or the text's length when no such byte follows. `pick` maps a block's
  // masks to the mask of the bytes wanted.
  template <class Pick>
  size_t next(size_t from, Pick pick) {
    if (from >= len_) return len_;
    size_t block = from / 64;
    uint64_t bits = pick(masks(block)) & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++block >= blocks_) return len_;
      bits = pick(masks(block));
    }
    return block * 64 + static_cast<size_t>(__builtin_ctzll(bits));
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
  // The apostrophe of the first "'/" at or after `from`.
  size_t next_close(size_t from) {
    return next(from, [](const BlockMasks& m) { return m.close; });
  }
  size_t next_quote_or_line_feed(size_t from) {
    return next(from, [](const BlockMasks& m) { return m.quote | m.line_feed; });
  }

  // The text's blocks, for a walk that takes every block in turn.
  size_t blocks() const { return blocks_; }
  const BlockMasks& block(size_t index) { return masks(index); }

 private:
  static constexpr size_t kWindow = 64;  // blocks: 4 KiB of text, 2 KiB of masks

  const BlockMasks& masks(size_t block) {
    if (block - first_ >= count_) {  // outside the window (unsigned: also below it)
      first_ = block;
      count_ = blocks_ - block < kWindow ? blocks_ - block : kWindow;
      run_(text_, len_, first_, count_, window_);
    }
    return window_[block - first_];
  }

  const unsigned char* text_;
  size_t len_;
  size_t blocks_;
  simd::ClassifyRun run_;
  size_t first_ = 0;
  size_t count_ = 0;
  BlockMasks window_[kWindow];
};

}  // namespace plugcc
