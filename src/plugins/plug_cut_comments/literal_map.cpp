#include "literal_map.h"

#include <immintrin.h>

#include <cstdint>
#include <cstdlib>

#include "byte_scanner.h"

LiteralMap IARRAYINDEXQUOTES;

namespace {

// Visible last index after `grown` filled entries were followed by the growth check: the
// array starts at indices 0 to 100 and grows by 10 whenever that count reaches its last index.
int64_t last_index_after(size_t grown) {
  constexpr size_t kFirstLast = 100;
  if (grown < kFirstLast) return kFirstLast;
  return static_cast<int64_t>(kFirstLast + 10 * ((grown - kFirstLast) / 10 + 1));
}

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
    const uint64_t quote = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('"')) & text_bytes;
    const uint64_t line_feed = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n')) & text_bytes;
    uint64_t line_feed_ends;
    plugcc::literal_bytes(plugcc::simd::prefix_parity_clmul(quote), line_feed, inside,
                          line_feed_ends);
    const uint64_t bounds = quote | line_feed_ends;
    if (bounds != 0 && !map.add_bounds_at(first, bounds, line_feed_ends)) return kTooLong;
    if (zeros != 0) return static_cast<size_t>(end);
  }
}

bool has_block_compares() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("pclmul");
  }();
  return yes;
}

}  // namespace

TQUOTEPOSITIONS LiteralMap::at(int64_t index) const {
  if (index >= 0 && static_cast<size_t>(index) < filled_) return entries_[index];
  return TQUOTEPOSITIONS{0, 0};
}

void LiteralMap::reset_to_load_state() {
  filled_ = 0;
  last_index_ = 0;
  failed_ = false;
}

bool LiteralMap::grow(size_t bounds) {
  const size_t needed = (bounds + 1) / 2;
  size_t grown = capacity_ < 512 ? 512 : capacity_ + capacity_ / 2;
  if (grown < needed) grown = needed;
  void* more = std::realloc(entries_, grown * sizeof(TQUOTEPOSITIONS));
  if (more == nullptr) return false;
  entries_ = static_cast<TQUOTEPOSITIONS*>(more);
  capacity_ = grown;
  return true;
}

void LiteralMap::trim() {
  constexpr size_t kKeep = 512;  // small maps keep their storage: nothing worth returning
  if (capacity_ <= kKeep || capacity_ - filled_ <= filled_ / 8) return;
  const size_t fit = filled_ < kKeep ? kKeep : filled_;
  void* less = std::realloc(entries_, fit * sizeof(TQUOTEPOSITIONS));
  if (less == nullptr) return;  // keeping the larger block is harmless
  entries_ = static_cast<TQUOTEPOSITIONS*>(less);
  capacity_ = fit;
}

bool LiteralMap::fail() {
  filled_ = 0;
  bounds_ = 0;
  failed_ = true;
  return false;
}

bool LiteralMap::start(size_t len) {
  filled_ = 0;
  bounds_ = 0;
  last_at_lf_ = false;
  last_index_ = last_index_after(0);
  failed_ = false;
  if (len > kMaxTextLength) return fail();
  return true;
}

bool LiteralMap::finish(size_t len) {
  if (failed_) return false;
  bool left_open = last_at_lf_;
  if (bounds_ % 2 == 1) {  // the last literal is left open on a last line with no line feed
    if (!reserve(bounds_ + 1)) return fail();
    put_bound(bounds_++, static_cast<int32_t>(len + 1));
    left_open = true;
  }
  filled_ = bounds_ / 2;
  last_left_open_ = filled_ != 0 && left_open;
  // The growth check follows every literal but one left open with no quote after it: such a
  // literal is the last, since any later quote would open another.
  last_index_ = last_index_after(left_open ? filled_ - 1 : filled_);
  trim();  // a map from a larger text would otherwise hold its storage for good
  return true;
}

bool LiteralMap::start_joined(size_t len, size_t entries) {
  return start(len) && (reserve(2 * entries) || fail());
}

void LiteralMap::put_piece(const LiteralMap& piece, size_t first_entry, size_t shift) {
  const auto by = static_cast<int32_t>(shift);
  TQUOTEPOSITIONS* to = entries_ + first_entry;
  for (size_t i = 0; i < piece.filled_; ++i) {
    to[i] = TQUOTEPOSITIONS{piece.entries_[i].ISTARTPOS + by, piece.entries_[i].IENDPOS + by};
  }
}

bool LiteralMap::finish_joined(size_t len, size_t entries, bool last_left_open) {
  if (failed_) return false;
  bounds_ = 2 * entries;
  last_at_lf_ = last_left_open;
  return finish(len);
}

void LiteralMap::release() {
  std::free(entries_);
  entries_ = nullptr;
  capacity_ = 0;
  filled_ = 0;
  bounds_ = 0;
}

bool LiteralMap::build_terminated(const char* text) {
  if (!start(0)) return false;
  if (text == nullptr) return finish(0);
  if (has_block_compares()) {
    const size_t len = add_terminated_text(*this, text);
    if (len == kTooLong) return fail();
    return finish(len);
  }
  // A text found longer than the longest the map takes fails it: the search stops there.
  plugcc::TerminatedText terminated(text, kMaxTextLength);
  plugcc::ByteScanner scan(reinterpret_cast<const unsigned char*>(text), terminated.feed(), this);
  scan.run_to_end();
  if (scan.length() > kMaxTextLength) return fail();
  return finish(scan.length());
}

bool LiteralMap::build(const char* text, size_t len) {
  if (!start(len)) return false;
  plugcc::ByteScanner scan(reinterpret_cast<const unsigned char*>(text), len, this);
  scan.run_to_end();
  return finish(len);
}
