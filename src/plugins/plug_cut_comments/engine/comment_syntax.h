#pragma once
// The comment syntax of the host's language as the engine reads it. Every walk (stop by stop
// and over bit masks), the literal map and the rules for cutting a text into pieces take
// their bytes and their rules from here: a change to the syntax is made in this one file.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace plugcc {

// The bytes the syntax is made of. A line comment starts at an apostrophe; a block comment
// opens with a slash and an apostrophe ("/'") and closes with the two the other way round
// ("'/"); a literal runs from a double quote to the next one on its line; the line feed alone
// ends a line. Marker bytes inside a literal are ordinary text.
inline constexpr char kApostrophe = '\'';
inline constexpr char kSlash = '/';
inline constexpr char kQuote = '"';
inline constexpr char kLineFeed = '\n';
// A line comment whose text, after any blanks, begins with this sign is a metacommand.
inline constexpr char kMetacommandSign = '$';
inline constexpr char kBlank = ' ';
inline constexpr char kTab = '\t';

inline constexpr bool is_blank(unsigned char c) { return c == kBlank || c == kTab; }

// The opening marker's first byte is its slash, the closing marker's its apostrophe.
inline constexpr bool opens_block(unsigned char first, unsigned char second) {
  return first == kSlash && second == kApostrophe;
}
inline constexpr bool closes_block(unsigned char first, unsigned char second) {
  return first == kApostrophe && second == kSlash;
}

// Whether the line comment whose apostrophe is at `q` is a metacommand: its text, after any
// blanks and tabs, begins with the sign. The compiler reads it as a directive (an include,
// the dialect, the array rules), so removing it would change the program. Reads only bytes
// after `q` that `readable(at)` allows, which a pass writing over its own text has not
// reached yet.
template <class Readable>
inline bool is_metacommand(const unsigned char* text, size_t q, Readable readable) {
  size_t at = q + 1;
  while (readable(at) && is_blank(text[at])) ++at;
  return readable(at) && text[at] == kMetacommandSign;
}

// Where a piece of a long text may start. Right after a line feed, at a byte that is neither
// an apostrophe (a comment there would take that line feed, which the piece before holds) nor
// a slash (a block comment there could leave an apostrophe first on its line): the whole
// text's walk reaches it in the state a fresh walk starts in, unless a comment is open there.
inline constexpr bool may_start_piece_after_line_feed(unsigned char c) {
  return c != kApostrophe && c != kSlash;
}
// Inside a line, for a pass that knows the literals beforehand: neither a line feed nor a
// marker byte, so that no marker stands across the seam.
inline constexpr bool may_start_piece_inside_line(unsigned char c) {
  return c != kLineFeed && may_start_piece_after_line_feed(c);
}

// Bit i is the parity of bits 0 to i of `bits`.
inline uint64_t prefix_parity(uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
}

namespace simd {

// prefix_parity() in one carry-less multiplication by all ones, where the processor has it.
__attribute__((target("pclmul"))) inline uint64_t prefix_parity_clmul(uint64_t bits) {
  const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<int64_t>(bits)),
                                               _mm_set1_epi8(-1), 0);
  return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

}  // namespace simd

// The literal-bytes rule over one 64-byte block, bit i for byte i. The bytes inside a literal
// by its quotes alone (`parity`, their prefix parity): 1 from each opening quote up to the
// byte before the closing one, a literal left open ending at its line's line feed. `inside`
// is all ones while a literal runs on from the block before, and is left so for the next
// block; `line_feed_ends` gets the line feeds that end a literal.
//
// Most blocks hold no line feed inside a literal: their state is the parity, undone by a
// literal running on. In the others the quotes count afresh after each line feed, so a byte's
// state is its parity undone by the parity at the line feed before it: that parity is carried
// from each line feed through the bytes up to the next one by one addition, and to the block's
// first line by `inside`. No branch per literal left open, so a text with one on every line
// costs no more than a branch per block, while the common block waits on the block before
// for two operations.
inline uint64_t literal_bytes(uint64_t parity, uint64_t line_feed, uint64_t& inside,
                              uint64_t& line_feed_ends) {
  const uint64_t plain = parity ^ inside;
  if ((line_feed & plain) == 0) {
    line_feed_ends = 0;
    inside = 0 - (plain >> 63);
    return plain;
  }
  const uint64_t other = ~line_feed;
  // Over each line after a line feed whose parity is odd, and through the line feed ending it.
  const uint64_t odd_lines = (other + ((line_feed & parity) << 1)) ^ other;
  const uint64_t first_line = line_feed ^ (line_feed - 1);  // through its line feed: all if none
  const uint64_t state = parity ^ odd_lines ^ (first_line & inside);
  line_feed_ends = line_feed & state;
  const uint64_t bytes = state & other;
  inside = 0 - (bytes >> 63);
  return bytes;
}

// The apostrophe-in-literal carry: of the line feeds that end a literal left open
// (`line_feed_ends`), those ending one that holds an apostrophe. A walk stops at such an
// apostrophe and keeps the literal through its end, line feed included, so a first-column
// comment after it does not take that line feed. Each literal is a run of ones in
// `in_literal` ended by a zero (its closing quote or line feed): adding its apostrophes
// carries through the run into that zero, and out of the block when the run goes on into the
// next one; `carry` (0 or 1) says so from block to block.
inline uint64_t apostrophe_carried_to(uint64_t in_literal, uint64_t apostrophe,
                                      uint64_t line_feed_ends, uint64_t& carry) {
  uint64_t sum;
  const bool carry_out = __builtin_add_overflow(in_literal, apostrophe & in_literal, &sum);
  const bool carry_on = __builtin_add_overflow(sum, carry, &sum);
  carry = carry_out || carry_on;
  return sum & ~in_literal & line_feed_ends;
}

}  // namespace plugcc
