#pragma once
// The line-end bytes of a text (every LF and every CR) in order, found 16 bytes a step: a text
// of many short lines is walked line by line without a library call for each line; and where
// its lines start, one bit a byte, 16 bytes a step. The edit plan and the toolkit stand-in
// count lines as the editor does with them.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plugcc {

class LineEndScanner {
 public:
  LineEndScanner(const char* text, size_t len) : text_(text), len_(len) { load(0); }

  // The next LF or CR after the one answered before (from the start at first), or `len`
  // when there is none.
  size_t next() {
    while (mask_ == 0) {
      if (block_ + kBlock >= len_) return len_;  // the end of the text
      load(block_ + kBlock);
    }
    const size_t at = block_ + static_cast<size_t>(__builtin_ctz(mask_));
    mask_ &= mask_ - 1;
    return at;
  }

 private:
  static constexpr size_t kBlock = 16;

  void load(size_t block) {
    block_ = block;
    mask_ = 0;
#if defined(__SSE2__)
    if (block + kBlock <= len_) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text_ + block));
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
      mask_ = static_cast<uint32_t>(_mm_movemask_epi8(ends));
      return;
    }
#endif
    for (size_t i = block; i < len_ && i < block + kBlock; ++i) {
      if (text_[i] == '\n' || text_[i] == '\r') mask_ |= uint32_t{1} << (i - block);
    }
  }

  const char* text_;
  size_t len_;
  size_t block_ = 0;   // where the block in `mask_` starts
  uint32_t mask_ = 0;  // its line-end bytes not answered yet
};

// The bits set in `bits`, inline on every processor (std::popcount calls the C++ runtime where
// the build may not assume the processor's own instruction).
inline size_t count_bits(uint64_t bits) {
#if defined(__POPCNT__)
  return static_cast<size_t>(std::popcount(bits));
#else
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<size_t>((bits * 0x0101010101010101u) >> 56);
#endif
}

// The bytes of [from, from + n) of a `len`-byte text after which a line starts, as bits from
// the lowest: each LF, and each CR that no LF follows (at the text's end too). 16 bytes a
// step wherever the byte after the step can be read.
inline uint64_t starts_after(const char* text, size_t len, size_t from, size_t n) {
  const size_t end = std::min(len, from + n);
  uint64_t bits = 0;
  size_t i = from;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  for (; i + 16 <= end && i + 16 < len; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
    const __m128i starts = _mm_or_si128(
        _mm_cmpeq_epi8(bytes, lf),
        _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(bytes, cr)));
    bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(starts))) << (i - from);
  }
#endif
  for (; i < end; ++i) {
    const bool starts = text[i] == '\n' || (text[i] == '\r' && (i + 1 == len || text[i + 1] != '\n'));
    if (starts) bits |= uint64_t{1} << (i - from);
  }
  return bits;
}

// Lines of a `len`-byte text that start in (from, to].
inline size_t count_starts_after(const char* text, size_t len, size_t from, size_t to) {
  size_t n = 0;
  for (size_t at = from; at < to; at += 64) {
    n += count_bits(starts_after(text, len, at, std::min<size_t>(64, to - at)));
  }
  return n;
}

// Calls `each(i)` for every byte `i` of a `len`-byte text after which a line starts, in order.
template <class Each>
void for_each_start_after(const char* text, size_t len, Each each) {
  for (size_t word = 0; word < len; word += 64) {
    for (uint64_t bits = starts_after(text, len, word, 64); bits != 0; bits &= bits - 1) {
      each(word + static_cast<size_t>(std::countr_zero(bits)));
    }
  }
}

}  // namespace plugcc
