#include "literal_map.h"

#include <cstdlib>
#include <cstring>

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

// Bit i is the parity of bits 0 to i of `bits`.
uint64_t prefix_parity(uint64_t bits) {
  bits ^= bits << 1;
  bits ^= bits << 2;
  bits ^= bits << 4;
  bits ^= bits << 8;
  bits ^= bits << 16;
  bits ^= bits << 32;
  return bits;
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

bool LiteralMap::reserve(size_t bounds) {
  const size_t needed = (bounds + 1) / 2;
  if (needed <= capacity_) return true;
  size_t grown = capacity_ < 512 ? 512 : capacity_ + capacity_ / 2;
  if (grown < needed) grown = needed;
  void* more = std::realloc(entries_, grown * sizeof(TQUOTEPOSITIONS));
  if (more == nullptr) return false;
  entries_ = static_cast<TQUOTEPOSITIONS*>(more);
  capacity_ = grown;
  return true;
}

void LiteralMap::put_bound(size_t index, int32_t position) {
  // Entries are pairs of 32-bit fields with no padding: bound 2k is ISTARTPOS of entry k.
  std::memcpy(reinterpret_cast<unsigned char*>(entries_) + sizeof(int32_t) * index, &position,
              sizeof position);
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
  failed_ = true;
  return false;
}

bool LiteralMap::build(const char* text, size_t len) {
  filled_ = 0;
  last_index_ = last_index_after(0);
  failed_ = false;
  if (len > kMaxTextLength) return fail();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  plugcc::ByteScanner scan(bytes, len);
  // A literal runs from its opening quote to the first quote or line feed after it, so
  // every quote is a bound (it opens or closes a literal), and so is every line feed met
  // inside a literal. The bounds, in text order, alternate start and end: writing them out
  // in turn fills the map. Each block is handled as a whole with bit operations.
  size_t bounds = 0;
  uint64_t inside = 0;      // all ones while a literal runs on from the block before
  bool last_at_lf = false;  // the last literal closed so far ended at a line feed
  for (size_t b = 0; b < scan.blocks(); ++b) {
    const plugcc::BlockMasks& m = scan.block(b);
    if ((m.quote | (m.line_feed & inside)) == 0) continue;  // no bound in this block
    // 1 from each opening quote up to the byte before its end, as the quotes alone say.
    uint64_t state = prefix_parity(m.quote) ^ inside;
    uint64_t lf_ends = 0;
    for (uint64_t open_lf = m.line_feed & state; open_lf != 0; open_lf = m.line_feed & state) {
      const uint64_t at = open_lf & (~open_lf + 1);  // the first: it ends its literal
      lf_ends |= at;
      state ^= ~(at - 1);  // from there on the quotes count afresh
    }
    uint64_t ends = m.quote | lf_ends;
    if (!reserve(bounds + 64)) return fail();
    last_at_lf = (lf_ends >> (63 - __builtin_clzll(ends))) & 1;  // ends is never 0 here
    // Positions are 1-based and at most len + 1 < 2^31.
    const auto base = static_cast<int32_t>(b * 64 + 1);
    for (; ends != 0; ends &= ends - 1) {
      put_bound(bounds++, base + static_cast<int32_t>(__builtin_ctzll(ends)));
    }
    inside = ~uint64_t{0} * (state >> 63);
  }
  bool left_open = last_at_lf;
  if (bounds % 2 == 1) {  // the last literal is left open on a last line with no line feed
    if (!reserve(bounds + 1)) return fail();
    put_bound(bounds++, static_cast<int32_t>(len + 1));
    left_open = true;
  }
  filled_ = bounds / 2;
  // The growth check follows every literal but one left open with no quote after it: such a
  // literal is the last, since any later quote would open another.
  last_index_ = last_index_after(left_open ? filled_ - 1 : filled_);
  trim();  // a map from a larger text would otherwise hold its storage for good
  return true;
}
