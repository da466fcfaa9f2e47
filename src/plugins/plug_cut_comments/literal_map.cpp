#include "literal_map.h"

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

bool LiteralMap::push(int32_t start, int32_t end) {
  if (filled_ == capacity_) {
    const size_t grown = capacity_ < 512 ? 512 : capacity_ + capacity_ / 2;
    void* more = std::realloc(entries_, grown * sizeof(TQUOTEPOSITIONS));
    if (more == nullptr) return false;
    entries_ = static_cast<TQUOTEPOSITIONS*>(more);
    capacity_ = grown;
  }
  entries_[filled_++] = TQUOTEPOSITIONS{start, end};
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
  failed_ = true;
  return false;
}

bool LiteralMap::build(const char* text, size_t len) {
  filled_ = 0;
  last_index_ = last_index_after(0);
  failed_ = false;
  if (len > kMaxTextLength) return fail();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  plugcc::ByteScanner<'"'> quotes(bytes, len);
  plugcc::ByteScanner<'\n'> line_feeds(bytes, len);
  size_t grown = 0;  // literals after which the build went on to look for the next one
  size_t pos = 0;
  for (;;) {
    const size_t open = quotes.next(pos);
    if (open == len) break;
    const size_t line_end = line_feeds.next(open);  // the text's length when no line feed
    const size_t close = quotes.next(open + 1);
    // 1-based positions: the largest, line_end + 1, is at most len + 1 < 2^31.
    const auto start = static_cast<int32_t>(open + 1);
    if (close < line_end) {
      if (!push(start, static_cast<int32_t>(close + 1))) return fail();
      pos = close + 1;
    } else {  // left open: the literal takes the rest of its line
      if (!push(start, static_cast<int32_t>(line_end + 1))) return fail();
      if (close == len) break;  // no double quote anywhere after it: nothing more to map
      pos = line_end + 1;
    }
    ++grown;
  }
  last_index_ = last_index_after(grown);
  trim();  // a map from a larger text would otherwise hold its storage for good
  return true;
}
