#pragma once
// The kernel for AVX-512 with VBMI2: one 64-byte compare per byte sought straight into a
// mask, and one compress with a masked store of exactly the bytes kept.
#include <immintrin.h>

#include <cstdint>

#include "plugins/plug_cut_comments/engine/comment_syntax.h"

#define PLUGCC_KERNEL avx512
#define PLUGCC_KERNEL_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,pclmul,popcnt")))
// The kernel's own functions are inlined into each step of the walk: a call would take the
// block's bytes through memory.
#define PLUGCC_KERNEL_INLINE \
  __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,pclmul,popcnt"), always_inline)) inline

namespace plugcc::avx512 {

struct Block {
  __m512i bytes;
};

PLUGCC_KERNEL_INLINE Block load(const unsigned char* p) {
  return Block{_mm512_loadu_si512(p)};
}

PLUGCC_KERNEL_INLINE uint64_t equal(const Block& b, unsigned char c) {
  return _mm512_cmpeq_epi8_mask(b.bytes, _mm512_set1_epi8(static_cast<char>(c)));
}

PLUGCC_KERNEL_INLINE void compress_store(char* to, const Block& b, uint64_t keep) {
  const auto n = static_cast<unsigned>(__builtin_popcountll(keep));
  const uint64_t first_n = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
  _mm512_mask_storeu_epi8(to, first_n, _mm512_maskz_compress_epi8(keep, b.bytes));
}

PLUGCC_KERNEL_INLINE void store(char* to, const Block& b) {
  _mm512_storeu_si512(to, b.bytes);
}

PLUGCC_KERNEL_INLINE uint64_t prefix_parity(uint64_t bits) {
  return simd::prefix_parity_clmul(bits);  // one carry-less multiplication
}

inline bool available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
         __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("popcnt");
}

}  // namespace plugcc::avx512
