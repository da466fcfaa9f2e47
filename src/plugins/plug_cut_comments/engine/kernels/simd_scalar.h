#pragma once
// The portable kernel: plain C++ over the 64 bytes of a block. It runs on any processor and
// is the reference the vector kernels are tested against.
#include <cstddef>
#include <cstdint>
#include <cstring>

#define PLUGCC_KERNEL scalar
#define PLUGCC_KERNEL_TARGET

namespace plugcc::scalar {

// A block's bytes, copied: a compress writing over the text it reads finds them unchanged.
struct Block {
  unsigned char bytes[64];
};

inline Block load(const unsigned char* p) {
  Block b;
  std::memcpy(b.bytes, p, 64);
  return b;
}

// Bit i: byte i of the block is `c`.
inline uint64_t equal(const Block& b, unsigned char c) {
  uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= uint64_t{b.bytes[i] == c} << i;
  return bits;
}

// Writes the bytes of `b` that `keep` picks, in order, at `to`. Every kernel may write
// anything after them up to 64 bytes from `to`: the walk gives it that room.
inline void compress_store(char* to, const Block& b, uint64_t keep) {
  size_t n = 0;
  for (int i = 0; i < 64; ++i) {
    to[n] = static_cast<char>(b.bytes[i]);
    n += (keep >> i) & 1;
  }
}

// Writes all 64 bytes of `b` at `to`.
inline void store(char* to, const Block& b) { std::memcpy(to, b.bytes, 64); }

// Bit i is the parity of bits 0 to i.
inline uint64_t prefix_parity(uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

inline bool available() { return true; }

}  // namespace plugcc::scalar
