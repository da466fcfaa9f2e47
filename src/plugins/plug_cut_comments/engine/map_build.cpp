// The map built from a text's quotes and line feeds, which the walk's kernel classifies a run
// of 64-byte blocks at a time: in one read, or in pieces on threads. Nothing past a text's
// end is read: a zero-terminated text is searched for its end a step ahead of the kernel.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "comment_syntax.h"
#include "kernels/kernels.h"
#include "literal_map.h"

namespace plugcc {
namespace {

// The bounds of the bytes `begin` to `end` of `text`, block by 64-byte block from `begin`,
// with `inside` all ones while a literal runs on into them and left so at `end`: `add` gets
// each block's 0-based position, quotes, line feeds and bounds (every quote, and every line
// feed that ends a literal).
template <class Add>
void scan_bounds(const char* text, size_t begin, size_t end, uint64_t& inside, Add& add) {
  constexpr size_t kBlocks = 64;  // a run of blocks whose masks stay in the first-level cache
  const Kernel& kernel = walk_kernel();
  QuoteMasks masks[kBlocks];
  for (size_t at = begin; at < end;) {
    const size_t n = std::min(end - at, 64 * kBlocks);
    const size_t blocks = (n + 63) / 64;
    kernel.quote_masks(reinterpret_cast<const unsigned char*>(text) + at, n, masks, blocks);
    for (size_t i = 0; i < blocks; ++i) {
      uint64_t line_feed_ends;
      literal_bytes(masks[i].parity, masks[i].line_feed, inside, line_feed_ends);
      add(static_cast<int64_t>(at + 64 * i), masks[i].quote, masks[i].line_feed,
          masks[i].quote | line_feed_ends, line_feed_ends);
    }
    at += n;
  }
}

}  // namespace

LiteralMap::BoundCount LiteralMap::count_bounds(const char* text, size_t begin, size_t end) {
  BoundCount count{0, false, false, false};
  auto add = [&](int64_t, uint64_t quote, uint64_t line_feed, uint64_t bounds, uint64_t) {
    count.bounds += static_cast<size_t>(__builtin_popcountll(bounds));
    if (count.has_line_feed) return;
    const uint64_t first_line =
        line_feed == 0 ? quote : quote & ((line_feed & (~line_feed + 1)) - 1);
    count.first_line_odd ^= (__builtin_popcountll(first_line) & 1) != 0;
    count.has_line_feed = line_feed != 0;
  };
  uint64_t inside = 0;
  scan_bounds(text, begin, end, inside, add);
  count.ends_inside = inside != 0;
  return count;
}

void LiteralMap::put_bounds(const char* text, size_t begin, size_t end, bool inside,
                            size_t first_bound, size_t bounds) {
  // Each piece writes only its own bounds: eight written at once whether or not a block has
  // them must not reach into the next piece's, which another thread may be writing.
  size_t next = first_bound;
  const size_t stop = first_bound + bounds;
  auto add = [&](int64_t first, uint64_t, uint64_t, uint64_t block_bounds, uint64_t) {
    if (block_bounds != 0) next += put_block_bounds(next, first, block_bounds, stop - next >= 8);
  };
  uint64_t running = inside ? ~uint64_t{0} : 0;
  scan_bounds(text, begin, end, running, add);
}

bool LiteralMap::build_terminated(const char* text) {
  if (!start(0)) return false;
  if (text == nullptr) return finish(0);
  const Kernel& kernel = walk_kernel();
  // The end is found a step at a time, each step then classified while it is still in cache:
  // memchr reads as if byte by byte and stops at the zero, so no page past it is touched.
  constexpr size_t kStep = size_t{64} << 10;
  uint64_t inside = 0;
  for (size_t done = 0;;) {
    const void* zero = std::memchr(text + done, 0, kStep);
    const size_t upto = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - text)
                                        : done + kStep;
    // A text found longer than the longest the map takes fails it: the search stops there.
    if (upto > kMaxTextLength) return fail();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (!kernel.map_bounds(bytes + done, upto - done, done, inside, *this)) {
      return false;  // the map failed and says so
    }
    if (zero != nullptr) return finish(upto);
    done = upto;
  }
}

bool LiteralMap::build(const char* text, size_t len) {
  if (!start(len)) return false;
  uint64_t inside = 0;
  return walk_kernel().map_bounds(reinterpret_cast<const unsigned char*>(text), len, 0, inside,
                                  *this) &&
         finish(len);
}

}  // namespace plugcc
