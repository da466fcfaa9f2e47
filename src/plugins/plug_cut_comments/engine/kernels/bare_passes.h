// The floor of the walk on one core: its two passes stripped to what any walk of this kind
// does per 64-byte block, whatever its rules. Each pass loads the block, finds the four byte
// classes it asks for (quotes, apostrophes, line feeds, and the slash or the metacommand
// sign), takes the quotes' prefix parity carried from the block before, and stores the block
// whole; the second pass reads what the first wrote. No comment is found and nothing is
// compressed, so the real walk can only be slower.
//
// Included once per kernel after that kernel's simd header, as the walk is (no include guard).
// Built for the benchmarks alone, never into the plug-in.
#include <cstddef>
#include <cstdint>

namespace plugcc {
namespace PLUGCC_KERNEL {

// One pass over the whole blocks of `len` bytes at `text` into `out`: a sum of the masks, so
// that none of them is left out. A sum, not an xor or an and: those the compiler would take
// on the compares' vectors, with one mask extraction for all.
template <char kFourth>
PLUGCC_KERNEL_TARGET uint64_t bare_pass(const unsigned char* text, size_t len, char* out) {
  uint64_t inside = 0;
  uint64_t sum = 0;
  for (size_t at = 0; at + 64 <= len; at += 64) {
    const Block bytes = load(text + at);
    const uint64_t quote = equal(bytes, kQuote);
    const uint64_t literal = prefix_parity(quote) ^ inside;
    inside = 0 - (literal >> 63);
    sum += literal + equal(bytes, kApostrophe) + equal(bytes, kLineFeed) + equal(bytes, kFourth);
    store(out + at, bytes);
  }
  return sum;
}

// Both passes: the block pass's classes into `middle`, then the line pass's from it into
// `out`; each has room for `len` bytes.
PLUGCC_KERNEL_TARGET uint64_t bare_passes(const unsigned char* text, size_t len, char* middle,
                                          char* out) {
  const uint64_t first = bare_pass<kSlash>(text, len, middle);
  return first ^ bare_pass<kMetacommandSign>(reinterpret_cast<const unsigned char*>(middle), len,
                                             out);
}

}  // namespace PLUGCC_KERNEL
}  // namespace plugcc
