#pragma once
// The line-end bytes of a text (every LF and every CR) in order, found 16 bytes a step: a text
// of many short lines is walked line by line without a library call for each line. The edit
// plan and the toolkit stand-in count lines as the editor does with it.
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

}  // namespace plugcc
