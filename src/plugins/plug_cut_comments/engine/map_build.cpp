// The map built in one read of its text, by the scanner every walk uses, or where the
// processor has them, by 64-byte compares that find the end of a zero-terminated text too.
#include <immintrin.h>

#include <cstdint>

#include "byte_scanner.h"
#include "comment_syntax.h"
#include "literal_map.h"

namespace plugcc {
namespace {

constexpr size_t kTooLong = kMaxTextLength + 1;

// Finds the end of a zero-terminated text and its literals in one read, with 64-byte compares,
// and adds the literals' bounds to a started `map`. Answers the text's length, or kTooLong
// when the text is longer than the map takes or the map failed.
//
// It reads whole aligned blocks, and an aligned block never crosses into another page: no byte
// is read from a page the text does not reach. The bytes of a block before the text or after
// its zero are masked off; the address sanitizer is told that reading them is meant.
__attribute__((target("avx512bw,pclmul"), no_sanitize("address"))) size_t add_terminated_text(
    LiteralMap& map, const char* text) {
  const auto start = reinterpret_cast<uintptr_t>(text);
  const auto* block = reinterpret_cast<const __m512i*>(start & ~uintptr_t{63});
  int64_t first = -static_cast<int64_t>(start & 63);  // position of the block's first byte
  uint64_t live = ~uint64_t{0} << (start & 63);        // the block's bytes from the text's start
  uint64_t inside = 0;
  for (;; ++block, first += 64, live = ~uint64_t{0}) {
    const __m512i bytes = _mm512_load_si512(block);
    const uint64_t zeros = _mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512()) & live;
    const uint64_t text_bytes = zeros == 0 ? live : live & ((zeros & (~zeros + 1)) - 1);
    const int64_t end = zeros == 0 ? first + 64 : first + __builtin_ctzll(zeros);
    if (end > static_cast<int64_t>(kMaxTextLength)) return kTooLong;
    const uint64_t quote = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kQuote)) & text_bytes;
    const uint64_t line_feed =
        _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(kLineFeed)) & text_bytes;
    uint64_t line_feed_ends;
    literal_bytes(simd::prefix_parity_clmul(quote), line_feed, inside, line_feed_ends);
    const uint64_t bounds = quote | line_feed_ends;
    if (bounds != 0 && !map.add_bounds_at(first, bounds, line_feed_ends)) return kTooLong;
    if (zeros != 0) return static_cast<size_t>(end);
  }
}

}  // namespace

bool LiteralMap::build_terminated(const char* text) {
  if (!start(0)) return false;
  if (text == nullptr) return finish(0);
  if (LiteralMap::has_block_compares()) {
    const size_t len = add_terminated_text(*this, text);
    if (len == kTooLong) return fail();
    return finish(len);
  }
  // A text found longer than the longest the map takes fails it: the search stops there.
  TerminatedText terminated(text, kMaxTextLength);
  ByteScanner scan(reinterpret_cast<const unsigned char*>(text), terminated.feed(), this);
  scan.run_to_end();
  if (scan.length() > kMaxTextLength) return fail();
  return finish(scan.length());
}

bool LiteralMap::build(const char* text, size_t len) {
  if (!start(len)) return false;
  ByteScanner scan(reinterpret_cast<const unsigned char*>(text), len, this);
  scan.run_to_end();
  return finish(len);
}

}  // namespace plugcc
