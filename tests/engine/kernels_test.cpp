// The kernels under the walk: each classifies the blocks of a text alike, the text's last
// partial block included, and the one the engine walks with is the one asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine_testing.h"
#include "kernels/kernels.h"

namespace {

std::vector<const plugcc::Kernel*> available_kernels() {
  std::vector<const plugcc::Kernel*> available;
  for (const plugcc::Kernel* k : plugcc::all_kernels()) {
    if (k->available()) available.push_back(k);
  }
  return available;
}

// Bit i of block b from the bytes themselves.
uint64_t reference_mask(const std::vector<unsigned char>& text, size_t block, unsigned char c) {
  uint64_t bits = 0;
  for (size_t i = 0; i < 64 && block * 64 + i < text.size(); ++i) {
    bits |= uint64_t{text[block * 64 + i] == c} << i;
  }
  return bits;
}

TEST(Kernels, ThePortableOneRunsEverywhere) {
  const std::vector<const plugcc::Kernel*> all = plugcc::all_kernels();
  ASSERT_FALSE(all.empty());
  EXPECT_STREQ(all.front()->name, "scalar");
  EXPECT_TRUE(all.front()->available());
}

TEST(Kernels, ClassifyEveryTailLengthAlike) {
  std::mt19937 rng(7);
  const unsigned char alphabet[] = {'"', '\'', '/', '\n', '\r', 'a', ' ', 0x80, 0xff, 0};
  for (const plugcc::Kernel* kernel : available_kernels()) {
    SCOPED_TRACE(kernel->name);
    for (size_t len = 0; len <= 700; ++len) {
      // Exactly `len` bytes on the heap, so the sanitizer build sees any read past them.
      std::vector<unsigned char> text(len);
      for (unsigned char& c : text) c = alphabet[rng() % sizeof alphabet];
      const size_t blocks = (len + 63) / 64;
      std::vector<plugcc::QuoteMasks> masks(blocks);
      kernel->quote_masks(text.data(), len, masks.data(), blocks);
      for (size_t b = 0; b < blocks; ++b) {
        const uint64_t quote = reference_mask(text, b, '"');
        uint64_t parity = 0;
        uint64_t odd = 0;
        for (unsigned i = 0; i < 64; ++i) {
          odd ^= (quote >> i) & 1;
          parity |= odd << i;
        }
        ASSERT_EQ(masks[b].quote, quote) << len << " " << b;
        ASSERT_EQ(masks[b].line_feed, reference_mask(text, b, '\n')) << len << " " << b;
        ASSERT_EQ(masks[b].parity, parity) << len << " " << b;
      }
    }
  }
}

// A name that is unknown, or of a kernel this processor cannot run, changes nothing.
TEST(Kernels, OnlyAKernelThatRunsCanBeChosen) {
  const std::string own = plugcc::walk_kernel().name;
  EXPECT_FALSE(plugcc::choose_kernel("no such kernel"));
  EXPECT_EQ(plugcc::walk_kernel().name, own);
  for (const plugcc::Kernel* k : plugcc::all_kernels()) {
    EXPECT_EQ(plugcc::choose_kernel(k->name), k->available()) << k->name;
    EXPECT_STREQ(plugcc::walk_kernel().name, k->available() ? k->name : own.c_str());
    plugcc::choose_kernel(own);
  }
}

// Run by CTest under each PLUGCC_KERNEL it sets (see CMakeLists.txt), and without it: the
// kernel chosen at start is the one named where this processor runs it, else the fastest
// that runs (the first available in the order of preference).
TEST(Kernels, TheEnvironmentChoosesOneThatRuns) {
  const char* forced = std::getenv("PLUGCC_KERNEL");
  const plugcc::Kernel* fastest = nullptr;
  const plugcc::Kernel* named = nullptr;
  for (const plugcc::Kernel* k : plugcc::all_kernels()) {  // slowest first
    if (k->available()) fastest = k;
    if (forced != nullptr && std::string(forced) == k->name && k->available()) named = k;
  }
  EXPECT_STREQ(plugcc::walk_kernel().name, (named != nullptr ? named : fastest)->name);
}

}  // namespace
