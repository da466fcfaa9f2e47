#pragma once
// What the SSE4.2 and AVX2 kernels share: a compress by a mask for processors with byte
// shuffles but no compress instruction.
#include <immintrin.h>

#include <array>
#include <cstdint>

namespace plugcc::kernels {

// Eight bytes at a time, each mask byte looked up as the shuffle that gathers its picked
// bytes to the front.
// For each 8-bit mask, the indices of its set bits in order, one per byte, from the low one.
inline constexpr std::array<uint64_t, 256> kGatherEight = [] {
  std::array<uint64_t, 256> table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    uint64_t indices = 0;
    unsigned n = 0;
    for (unsigned bit = 0; bit < 8; ++bit) {
      if ((mask >> bit) & 1) indices |= uint64_t{bit} << (8 * n++);
    }
    table[mask] = indices;
  }
  return table;
}();

// The picked bytes of the 16 at `bytes` (bits 0 to 15 of `keep`) to `to`, eight bytes
// stored per half; answers where the next ones go.
__attribute__((target("sse4.2,popcnt"), always_inline)) inline char* compress16(
    char* to, __m128i bytes, unsigned keep) {
  const uint64_t low = kGatherEight[keep & 0xff];
  const uint64_t high = kGatherEight[(keep >> 8) & 0xff] + 0x0808080808080808;
  const __m128i gathered = _mm_shuffle_epi8(
      bytes, _mm_set_epi64x(static_cast<int64_t>(high), static_cast<int64_t>(low)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), gathered);
  to += __builtin_popcount(keep & 0xff);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_unpackhi_epi64(gathered, gathered));
  return to + __builtin_popcount(keep >> 8 & 0xff);
}

}  // namespace plugcc::kernels
