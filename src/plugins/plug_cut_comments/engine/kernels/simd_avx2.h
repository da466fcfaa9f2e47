#pragma once
// The kernel for AVX2 with carry-less multiplication: two 32-byte compares per byte sought.
// A compress has no 32-byte shuffle across lanes to gain from: it is the SSE one.
#include <immintrin.h>

#include <cstdint>

#include "plugins/plug_cut_comments/engine/comment_syntax.h"
#include "x86_common.h"

#define PLUGCC_KERNEL avx2
#define PLUGCC_KERNEL_TARGET __attribute__((target("avx2,bmi,pclmul,popcnt")))
// The kernel's own functions are inlined into each step of the walk: a call would take the
// block's bytes through memory.
#define PLUGCC_KERNEL_INLINE __attribute__((target("avx2,bmi,pclmul,popcnt"), always_inline)) inline

namespace plugcc::avx2 {

struct Block {
  __m256i part[2];
};

PLUGCC_KERNEL_INLINE Block load(const unsigned char* p) {
  return Block{{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32))}};
}

PLUGCC_KERNEL_INLINE uint64_t equal(const Block& b, unsigned char c) {
  const __m256i wanted = _mm256_set1_epi8(static_cast<char>(c));
  const auto low =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b.part[0], wanted)));
  const auto high =
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b.part[1], wanted)));
  return uint64_t{low} | uint64_t{high} << 32;
}

PLUGCC_KERNEL_INLINE void compress_store(char* to, const Block& b, uint64_t keep) {
  for (int i = 0; i < 2; ++i) {
    const auto half = static_cast<uint32_t>(keep >> (32 * i));
    to = kernels::compress16(to, _mm256_castsi256_si128(b.part[i]), half & 0xffff);
    to = kernels::compress16(to, _mm256_extracti128_si256(b.part[i], 1), half >> 16);
  }
}

PLUGCC_KERNEL_INLINE void store(char* to, const Block& b) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), b.part[0]);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 32), b.part[1]);
}

PLUGCC_KERNEL_INLINE uint64_t prefix_parity(uint64_t bits) {
  return simd::prefix_parity_clmul(bits);  // one carry-less multiplication
}

inline bool available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt");
}

}  // namespace plugcc::avx2
