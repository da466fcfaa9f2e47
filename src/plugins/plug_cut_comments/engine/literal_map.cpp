#include "literal_map.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace plugcc {
namespace {

// Visible last index after `grown` filled entries were followed by the growth check: the
// array starts at indices 0 to 100 and grows by 10 whenever that count reaches its last index.
int64_t last_index_after(size_t grown) {
  constexpr size_t kFirstLast = 100;
  if (grown < kFirstLast) return kFirstLast;
  return static_cast<int64_t>(kFirstLast + 10 * ((grown - kFirstLast) / 10 + 1));
}

}  // namespace

int64_t LiteralMapView::last_index() const { return map_->last_index(); }
TQUOTEPOSITIONS LiteralMapView::at(int64_t index) const { return map_->at(index); }
size_t LiteralMapView::filled() const { return map_->filled(); }
const TQUOTEPOSITIONS* LiteralMapView::begin() const { return map_->begin(); }
const TQUOTEPOSITIONS* LiteralMapView::end() const { return map_->end(); }
size_t LiteralMapView::text_length() const { return map_->text_length(); }
bool LiteralMapView::failed() const { return map_->failed(); }

TQUOTEPOSITIONS LiteralMap::at(int64_t index) const {
  if (index >= 0 && static_cast<size_t>(index) < filled_) return entries_[index];
  return TQUOTEPOSITIONS{0, 0};
}

void LiteralMap::reset_to_load_state() {
  filled_ = 0;
  text_length_ = 0;
  last_index_ = 0;
  failed_ = false;
}

bool LiteralMap::grow(size_t bounds) {
  // A small map doubles, a large one grows by half: a map of a piece of a few bytes (tests
  // and the fuzzers cut texts that fine, thousands of pieces a text) takes what it asks for,
  // not a fixed first block many times its text.
  constexpr size_t kDoublingUpTo = 512;
  const size_t needed = (bounds + 1) / 2;
  size_t grown = capacity_ < kDoublingUpTo ? 2 * capacity_ : capacity_ + capacity_ / 2;
  if (grown < needed) grown = needed;
  if (grown < first_room_) grown = first_room_;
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
  first_room_ = 0;
  if (len > kMaxTextLength) return fail();
  return true;
}

bool LiteralMap::start_with_room(size_t len) {
  // A bound is a quote or a line feed, one more closes a literal left open, and a walk writes
  // a block's worth past the last; past this much room the map grows as it fills instead.
  constexpr size_t kMostRoom = size_t{64} << 20;  // bounds, of 4 bytes each
  if (!start(len)) return false;
  first_room_ = (std::min(len + 1 + 64, kMostRoom) + 1) / 2;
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
  text_length_ = len;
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

bool LiteralMap::start_written(size_t len, size_t bounds) {
  return start(len) && (reserve(bounds) || fail());
}

bool LiteralMap::finish_written(const char* text, size_t len, size_t bounds) {
  if (failed_) return false;
  bounds_ = bounds;
  if (bounds != 0) {  // a bound is a quote's position or a line feed's
    int32_t last;
    std::memcpy(&last, reinterpret_cast<const unsigned char*>(entries_) +
                           sizeof(int32_t) * (bounds - 1), sizeof last);
    last_at_lf_ = text[last - 1] == kLineFeed;
  }
  return finish(len);
}

}  // namespace plugcc
