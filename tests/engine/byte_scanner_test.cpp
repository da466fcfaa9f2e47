// The SSE2, AVX2 and AVX-512 kernels must classify every block alike, the text's last partial
// block included: the passes only ever run on one of them per machine.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "byte_scanner.h"

namespace {

TEST(ByteScannerKernels, AgreeOnEveryTailLength) {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("pclmul")) {
    GTEST_SKIP() << "no AVX2 on this processor";
  }
  const bool has_avx512 = __builtin_cpu_supports("avx512bw");
  std::mt19937 rng(7);
  const unsigned char alphabet[] = {'"', '\'', '/', '\n', '\r', 'a', ' ', 0x80, 0xff};
  for (size_t len = 0; len <= 700; ++len) {
    // Exactly `len` bytes on the heap, so the sanitizer build sees any read past them.
    std::vector<unsigned char> text(len);
    for (unsigned char& c : text) c = alphabet[rng() % sizeof alphabet];
    const size_t blocks = (len + 63) / 64;
    std::vector<plugcc::ClassifiedBlock> sse2(blocks), avx2(blocks), avx512(blocks);
    plugcc::simd::classify_run_sse2(text.data(), len, 0, blocks, sse2.data());
    plugcc::simd::classify_run_avx2(text.data(), len, 0, blocks, avx2.data());
    if (has_avx512) plugcc::simd::classify_run_avx512(text.data(), len, 0, blocks, avx512.data());
    for (size_t b = 0; b < blocks; ++b) {
      for (const auto* other : {&avx2[b], has_avx512 ? &avx512[b] : &avx2[b]}) {
        EXPECT_EQ(sse2[b].quote, other->quote) << len << " " << b;
        EXPECT_EQ(sse2[b].apostrophe, other->apostrophe) << len << " " << b;
        EXPECT_EQ(sse2[b].line_feed, other->line_feed) << len << " " << b;
        EXPECT_EQ(sse2[b].close, other->close) << len << " " << b;
        EXPECT_EQ(sse2[b].opener, other->opener) << len << " " << b;
        EXPECT_EQ(sse2[b].quote_parity, other->quote_parity) << len << " " << b;
      }
    }
  }
}

// A walk that goes back classifies again from the start; the map it writes as it goes must
// still get every block exactly once.
TEST(ByteScannerWalk, GoingBackKeepsTheMapItWritesWhole) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "x = \"a\" ' \"b\n";
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());

  // Static: a map never releases its storage, and reachable memory is no leak.
  static plugcc::LiteralMap expected;
  ASSERT_TRUE(expected.build(text.data(), text.size()));

  static plugcc::LiteralMap walked;
  ASSERT_TRUE(walked.start(text.size()));
  plugcc::ByteScanner scan(bytes, text.size(), &walked);
  const size_t middle = text.size() / 2;
  EXPECT_EQ(scan.next_line_feed(middle), text.find('\n', middle));  // well ahead, not to the end
  EXPECT_EQ(scan.next_line_feed(0), 12u);                            // then back
  scan.run_to_end();
  ASSERT_TRUE(walked.finish(text.size()));

  ASSERT_EQ(walked.filled(), expected.filled());
  EXPECT_EQ(walked.last_index(), expected.last_index());
  for (size_t i = 0; i < expected.filled(); ++i) {
    const auto index = static_cast<int64_t>(i);
    ASSERT_EQ(walked.at(index).ISTARTPOS, expected.at(index).ISTARTPOS) << i;
    ASSERT_EQ(walked.at(index).IENDPOS, expected.at(index).IENDPOS) << i;
  }
}

// No pass asks past the text's last block, but a question there must find nothing rather
// than wait for a window that never comes: for the empty text, at the end of a text of
// whole blocks, past the end, and after the walk has already reached the end.
TEST(ByteScannerWalk, FindsNothingAtOrPastTheEnd) {
  for (const size_t len : {size_t{0}, size_t{1}, size_t{64}, size_t{100}, size_t{4096 + 64}}) {
    // One literal left open from the first byte: every apostrophe after it lies inside.
    std::string text = len == 0 ? std::string() : "\"" + std::string(len - 1, 'a');
    for (size_t i = 2; i < len; i += 3) text[i] = '\'';
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    plugcc::ByteScanner scan(bytes, len);
    EXPECT_EQ(scan.next_line_feed(len + 64 * 70), len) << len;  // far past: beyond the next window
    EXPECT_EQ(scan.next_code_apostrophe(len == 0 ? 0 : (len + 63) / 64 * 64), len) << len;
    EXPECT_EQ(scan.next_code_apostrophe(0), len) << len;  // the walk went back and on again
    EXPECT_EQ(scan.next_line_feed(len), len) << len;
  }
}

}  // namespace
