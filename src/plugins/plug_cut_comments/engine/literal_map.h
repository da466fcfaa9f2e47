#pragma once
// The string-literal map: where the double-quoted literals of one text lie, so that the
// comment passes can tell a marker in code from the same bytes inside a literal.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "comment_syntax.h"
#include "engine.h"

namespace plugcc {

// Entries of a map as read for a piece of its text that begins `shift` bytes in: the
// entries that lie in the piece, their positions taken as the piece's own.
struct MapPart {
  const TQUOTEPOSITIONS* begin;
  const TQUOTEPOSITIONS* end;
  int32_t shift;
};

// A map of literals. Its visible bounds are those the host's declarations give the module's
// map (one empty entry after load, indices 0 to 100 after a build, 10 more each time the
// filled entries reach the last index); behind them only the filled entries are stored, in
// storage that grows geometrically, and every entry past them reads as empty.
class LiteralMap {
 public:
  constexpr LiteralMap() = default;

  // Rebuilds the map from `len` bytes of `text`. False when memory ran out or the text is
  // too long for 32-bit positions; the map then holds no literal and reads as failed.
  bool build(const char* text, size_t len);
  // The same for a zero-terminated text (null is the empty text), whose end is found in the
  // same walk: the text is read from memory once.
  bool build_terminated(const char* text);

  // The same build made by a walk that classifies the text itself, block by block: start,
  // the bounds of each block in text order (every quote, and every line feed that ends a
  // literal) through a BoundWriter, then finish. Answers as build() does.
  bool start(size_t len);
  // The same, its first growth taking room for every bound `len` bytes can give (up to a
  // bound on the room): a piece's map then never copies itself as it grows, and one that
  // finds no literal asks for nothing.
  bool start_with_room(size_t len);
  class BoundWriter;
  bool finish(size_t len);

  // A map of a long text written by its pieces at once, from threads, each piece cut
  // anywhere: count_bounds() gives the bounds of each as if no literal ran on into it, and
  // what changes when one does; then start_written() with the text's length and all the
  // pieces' bounds, put_bounds() for each piece with its own and those of the pieces before
  // it, and finish_written(). Answers as build() does.
  struct BoundCount {
    size_t bounds;          // with no literal running on into the piece
    bool ends_inside;       // so, the piece ends inside a literal that runs on
    bool has_line_feed;     // with a literal running on, its first line feed ends it, or not:
    bool first_line_odd;    // the quotes before that line feed are odd in number, or not
  };
  static BoundCount count_bounds(const char* text, size_t begin, size_t end);
  bool start_written(size_t len, size_t bounds);
  void put_bounds(const char* text, size_t begin, size_t end, bool inside, size_t first_bound,
                  size_t bounds);
  bool finish_written(const char* text, size_t len, size_t bounds);

  // A map of a long text made of the finished maps of its pieces, from threads at once:
  // start_joined() with the entries of all of them, then put_piece() for each piece, the
  // `shift` bytes before it and the entries of the pieces before it given, then
  // finish_joined() with the text's length and whether the last piece's last literal was
  // left open. Answers as build() does.
  bool start_joined(size_t len, size_t entries);
  void put_piece(const LiteralMap& piece, size_t first_entry, size_t shift);
  bool finish_joined(size_t len, size_t entries, bool last_left_open);
  // Whether a finished map's last literal ends at a line feed or at the text's end, not at a
  // closing quote.
  bool last_left_open() const { return last_left_open_; }

  // Gives the storage back: for maps of the engine's own, never for the module's one, which
  // a host may still read after the library is done with it.
  void release();

  int64_t last_index() const { return last_index_; }
  // The length of the text the map was last built from.
  size_t text_length() const { return text_length_; }
  size_t filled() const { return filled_; }
  bool failed() const { return failed_; }
  // The entry at `index` (0 to last_index()); all zero past the filled entries.
  TQUOTEPOSITIONS at(int64_t index) const;
  const TQUOTEPOSITIONS* begin() const { return entries_; }
  const TQUOTEPOSITIONS* end() const { return entries_ + filled_; }
  MapPart whole() const { return MapPart{begin(), end(), 0}; }

  // Back to the state right after load: one empty entry at index 0.
  void reset_to_load_state();

 private:
  bool reserve(size_t bounds) { return (bounds + 1) / 2 <= capacity_ || grow(bounds); }
  bool grow(size_t bounds);
  // Writes the bounds of the 64 bytes from 0-based `first` from bound `at` on, and answers how
  // many. With `eight_at_once`, eight are written whether or not the block has them, so that
  // a block with few takes no branch per bound: room for them must be there.
  size_t put_block_bounds(size_t at, int64_t first, uint64_t bounds, bool eight_at_once) {
    return put_block_bounds(entries_, at, first, bounds, eight_at_once);
  }
  static size_t put_block_bounds(TQUOTEPOSITIONS* entries, size_t at, int64_t first,
                                 uint64_t bounds, bool eight_at_once) {
    const auto base = static_cast<int32_t>(first + 1);  // 1-based, at most len + 1
    const auto n = static_cast<size_t>(__builtin_popcountll(bounds));
    size_t i = at;
    if (eight_at_once) {
      for (size_t k = 0; k < 8; ++k, ++i) {
        const uint64_t lowest_or_top = bounds | (uint64_t{1} << 63);
        put_bound(entries, i, base + static_cast<int32_t>(__builtin_ctzll(lowest_or_top)));
        bounds &= bounds - 1;
      }
    }
    for (; bounds != 0; ++i, bounds &= bounds - 1) {
      put_bound(entries, i, base + static_cast<int32_t>(__builtin_ctzll(bounds)));
    }
    return n;
  }
  void put_bound(size_t index, int32_t position) { put_bound(entries_, index, position); }
  static void put_bound(TQUOTEPOSITIONS* entries, size_t index, int32_t position) {
    // Entries are pairs of 32-bit fields with no padding: bound 2k is ISTARTPOS of entry k.
    std::memcpy(reinterpret_cast<unsigned char*>(entries) + sizeof(int32_t) * index, &position,
                sizeof position);
  }
  void trim();
  bool fail();

  TQUOTEPOSITIONS* entries_ = nullptr;
  size_t bounds_ = 0;        // while a build runs: bounds written; starts and ends alternate
  bool last_at_lf_ = false;  // while a build runs: the last literal closed at a line feed
  bool last_left_open_ = false;
  size_t filled_ = 0;
  size_t capacity_ = 0;
  size_t first_room_ = 0;  // entries the build's growth takes at least
  int64_t last_index_ = 0;
  size_t text_length_ = 0;
  bool failed_ = false;
};

// Appends the bounds of block after block to a started map. A walk holds one among its
// locals: the entries' stores then cannot alias where it writes, which stays in registers,
// and room is checked once a block. done() hands the bounds to the map.
class LiteralMap::BoundWriter {
 public:
  explicit BoundWriter(LiteralMap& map)
      : map_(&map), entries_(map.entries_), bounds_(map.bounds_), room_(2 * map.capacity_),
        last_at_lf_(map.last_at_lf_), failed_(map.failed_) {}

  // The bounds of the 64 bytes from 0-based position `first`, which may lie before the text
  // when the bits of the bytes before it are clear; `bounds` != 0. False when the map failed.
  // Inlined into each walk's loop whatever the compiler's budget says: a call would take
  // the writer's fields through memory.
  [[gnu::always_inline]] bool add(int64_t first, uint64_t bounds, uint64_t line_feed_ends) {
    if (room_ - bounds_ < 64 && !make_room()) return false;
    last_at_lf_ = (line_feed_ends >> (63 - __builtin_clzll(bounds))) & 1;
    // Those past the block's own are written over by the next block: the room is there.
    bounds_ += put_block_bounds(entries_, bounds_, first, bounds, true);
    return true;
  }
  bool failed() const { return failed_; }
  void done() {
    if (failed_) return;
    map_->bounds_ = bounds_;
    map_->last_at_lf_ = last_at_lf_;
  }

 private:
  bool make_room() {
    if (failed_) return false;
    if (!map_->reserve(bounds_ + 64)) {
      map_->fail();
      failed_ = true;
      return false;
    }
    entries_ = map_->entries_;
    room_ = 2 * map_->capacity_;
    return true;
  }

  LiteralMap* map_;
  TQUOTEPOSITIONS* entries_;
  size_t bounds_;
  size_t room_;  // bounds the storage holds
  bool last_at_lf_;
  bool failed_;
};

// The map's answer to the line pass's question "does the line feed at `lf` (0-based) end a
// literal the walk stopped in?", for line feeds met in increasing order: one forward walk over
// the map serves a whole pass. The walk stops at every apostrophe inside a literal, so the
// answer is whether the literal ending there (IENDPOS = lf + 1) holds one.
class LiteralCursor {
 public:
  explicit LiteralCursor(const MapPart& map)
      : next_(map.begin), end_(map.end), shift_(map.shift) {}
  bool guards(const unsigned char* text, size_t lf) {
    const auto pos = static_cast<int64_t>(lf) + 1 + shift_;
    while (next_ != end_ && next_->IENDPOS < pos) ++next_;  // ends before: never asked again
    if (next_ == end_ || next_->IENDPOS != pos) return false;
    // Inside: 0-based [ISTARTPOS, IENDPOS - 1), as the containment lookup has it.
    const auto begin = static_cast<size_t>(next_->ISTARTPOS - shift_);
    return begin < lf && std::memchr(text + begin, kApostrophe, lf - begin) != nullptr;
  }

 private:
  const TQUOTEPOSITIONS* next_;
  const TQUOTEPOSITIONS* end_;
  int64_t shift_;
};

}  // namespace plugcc
