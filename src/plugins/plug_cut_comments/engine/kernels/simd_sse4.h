#pragma once
// The kernel for SSE4.2 with carry-less multiplication: four 16-byte compares per byte sought.
#include <immintrin.h>

#include <cstdint>

#include "plugins/plug_cut_comments/engine/comment_syntax.h"
#include "x86_common.h"

#define PLUGCC_KERNEL sse4
#define PLUGCC_KERNEL_TARGET __attribute__((target("sse4.2,pclmul,popcnt")))
// The kernel's own functions are inlined into each step of the walk: a call would take the
// block's bytes through memory.
#define PLUGCC_KERNEL_INLINE __attribute__((target("sse4.2,pclmul,popcnt"), always_inline)) inline

namespace plugcc::sse4 {

struct Block {
  __m128i part[4];
};

PLUGCC_KERNEL_INLINE Block load(const unsigned char* p) {
  Block b;
  for (int i = 0; i < 4; ++i) {
    b.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
  }
  return b;
}

PLUGCC_KERNEL_INLINE uint64_t equal(const Block& b, unsigned char c) {
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(c));
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const auto hits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(b.part[i], wanted)));
    bits |= uint64_t{hits} << (16 * i);
  }
  return bits;
}

PLUGCC_KERNEL_INLINE void compress_store(char* to, const Block& b, uint64_t keep) {
  for (int i = 0; i < 4; ++i) {
    to = kernels::compress16(to, b.part[i], static_cast<unsigned>(keep >> (16 * i)) & 0xffff);
  }
}

PLUGCC_KERNEL_INLINE void store(char* to, const Block& b) {
  for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * i), b.part[i]);
}

PLUGCC_KERNEL_INLINE uint64_t prefix_parity(uint64_t bits) {
  return simd::prefix_parity_clmul(bits);  // one carry-less multiplication
}

inline bool available() {
  __builtin_cpu_init();  // callable before the C library's constructors have run
  return __builtin_cpu_supports("sse4.2") && __builtin_cpu_supports("pclmul") &&
         __builtin_cpu_supports("popcnt");
}

}  // namespace plugcc::sse4
