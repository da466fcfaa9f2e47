#pragma once
// The portable kernel: plain C++ over the 64 bytes of a block. It runs on any processor and
// is the reference the vector kernels are tested against.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "plugins/plug_cut_comments/engine/comment_syntax.h"

#define PLUGCC_KERNEL scalar

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word's first byte is its low one");
#define PLUGCC_KERNEL_TARGET
#define PLUGCC_KERNEL_INLINE __attribute__((always_inline)) inline

namespace plugcc::scalar {

// A block's bytes as eight words, copied: a compress writing over the text it reads finds
// them unchanged.
struct Block {
  uint64_t word[8];
};

PLUGCC_KERNEL_INLINE Block load(const unsigned char* p) {
  Block b;
  std::memcpy(b.word, p, 64);
  return b;
}

// Bit i: byte i of the block is `c`. Eight bytes a word at a time: a byte's top bit marks a
// zero byte of the word xor c, with no carry between bytes; a multiplication gathers the
// eight top bits into one byte.
PLUGCC_KERNEL_INLINE uint64_t equal(const Block& b, unsigned char c) {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7f;
  constexpr uint64_t kGather = 0x0102040810204080;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) {
    const uint64_t x = b.word[i] ^ (uint64_t{c} * 0x0101010101010101);
    const uint64_t zero_tops = ~(((x & kLow7) + kLow7) | x | kLow7);
    bits |= (((zero_tops >> 7) * kGather) >> 56) << (8 * i);
  }
  return bits;
}

// Writes the bytes of `b` that `keep` picks, in order, at `to`. Every kernel may write
// anything after them up to 64 bytes from `to`: the walk gives it that room.
// A word kept whole is one store; the others go byte by byte, each byte stored and the
// place moved on only when it is kept.
PLUGCC_KERNEL_INLINE void compress_store(char* to, const Block& b, uint64_t keep) {
  for (int w = 0; w < 8; ++w) {
    const auto picks = static_cast<unsigned>(keep >> (8 * w)) & 0xff;
    if (picks == 0xff) {
      std::memcpy(to, &b.word[w], 8);
      to += 8;
      continue;
    }
    for (uint64_t word = b.word[w], i = 0; i < 8; ++i, word >>= 8) {
      *to = static_cast<char>(word & 0xff);
      to += (picks >> i) & 1;
    }
  }
}

// Writes all 64 bytes of `b` at `to`.
PLUGCC_KERNEL_INLINE void store(char* to, const Block& b) { std::memcpy(to, b.word, 64); }

inline uint64_t prefix_parity(uint64_t bits) { return plugcc::prefix_parity(bits); }

inline bool available() { return true; }

}  // namespace plugcc::scalar
