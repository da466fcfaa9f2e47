#pragma once
// Finds the bytes of a small fixed set in a text, 64 bytes at a time with SSE2 compares.
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace plugcc {

// Answers "first position at or after `from` holding one of Bytes" for a `from` that never
// decreases. Each 64-byte block is classified at most once, and a question whose answer is
// already known (nothing of interest between `from` and the last answer) costs nothing, so
// any sequence of questions over a text is linear in its length.
template <unsigned char... Bytes>
class ByteScanner {
 public:
  ByteScanner(const unsigned char* text, size_t len) : text_(text), len_(len) {}

  // The position, or the text's length when no such byte follows.
  size_t next(size_t from) {
    if (answered_ && from <= answer_) return answer_;
    answered_ = true;
    if (from >= len_) return answer_ = len_;
    size_t block = from & ~size_t{63};
    if (block != block_) load(block);
    uint64_t bits = bits_ & (~uint64_t{0} << (from - block));
    while (bits == 0) {
      block += 64;
      if (block >= len_) return answer_ = len_;
      load(block);
      bits = bits_;
    }
    return answer_ = block + static_cast<size_t>(__builtin_ctzll(bits));
  }

 private:
  void load(size_t block) {
    block_ = block;
    if (block + 64 <= len_) {
      bits_ = classify(text_ + block);
    } else {  // the last, partial block: zero padding holds none of the bytes sought
      alignas(16) unsigned char tail[64] = {};
      std::memcpy(tail, text_ + block, len_ - block);
      bits_ = classify(tail);
    }
  }

  static uint64_t classify(const unsigned char* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      __m128i hit = _mm_setzero_si128();
      ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(Bytes))))), ...);
      bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * i);
    }
    return bits;
  }

  const unsigned char* text_;
  size_t len_;
  size_t block_ = SIZE_MAX;
  uint64_t bits_ = 0;
  size_t answer_ = 0;
  bool answered_ = false;
};

}  // namespace plugcc
