// The SSE2 and AVX2 kernels must classify every block alike, the text's last partial
// block included: the passes only ever run on one of them per machine.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "plugins/plug_cut_comments/byte_scanner.h"

namespace {

TEST(ByteScannerKernels, AgreeOnEveryTailLength) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(7);
  const unsigned char alphabet[] = {'"', '\'', '/', '\n', '\r', 'a', ' ', 0x80, 0xff};
  for (size_t len = 0; len <= 700; ++len) {
    // Exactly `len` bytes on the heap, so the sanitizer build sees any read past them.
    std::vector<unsigned char> text(len);
    for (unsigned char& c : text) c = alphabet[rng() % sizeof alphabet];
    const size_t blocks = (len + 63) / 64;
    std::vector<plugcc::BlockMasks> sse2(blocks), avx2(blocks);
    plugcc::simd::classify_run_sse2(text.data(), len, 0, blocks, sse2.data());
    plugcc::simd::classify_run_avx2(text.data(), len, 0, blocks, avx2.data());
    for (size_t b = 0; b < blocks; ++b) {
      EXPECT_EQ(sse2[b].quote, avx2[b].quote) << len << " " << b;
      EXPECT_EQ(sse2[b].apostrophe, avx2[b].apostrophe) << len << " " << b;
      EXPECT_EQ(sse2[b].line_feed, avx2[b].line_feed) << len << " " << b;
      EXPECT_EQ(sse2[b].close, avx2[b].close) << len << " " << b;
    }
  }
}

}  // namespace
