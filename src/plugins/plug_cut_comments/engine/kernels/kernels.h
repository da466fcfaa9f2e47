#pragma once
// The engine's one walk: both comment passes over 64-byte blocks and 64-bit masks, written
// once (bit_walk.h) and compiled once per processor kernel (simd_*.h). A kernel only
// classifies a block's bytes into masks, compresses a block by a mask and gives the prefix
// parity of the quotes; the rules are the walk's. One kernel is chosen when first asked for:
// the fastest this processor runs, unless PLUGCC_KERNEL names another it runs.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugins/plug_cut_comments/engine/engine.h"
#include "plugins/plug_cut_comments/engine/literal_map.h"

namespace plugcc {

struct WalkResult {
  bool ok;        // false: memory for the trace ran out, or the map being recorded failed
  size_t middle;  // length of the text between the passes
  size_t length;  // length of the result, which stands at the start of `out`
  bool left_open;  // the block pass ended inside a block comment it never found closed
  bool in_line_comment;  // either pass ended inside a line comment (or metacommand) whose
                         // line runs on past the text
};

// A block's quotes, line feeds and the prefix parity of its quotes, for the literal map.
struct QuoteMasks {
  uint64_t quote;
  uint64_t line_feed;
  uint64_t parity;
};

struct Kernel {
  const char* name;  // as PLUGCC_KERNEL names it
  bool (*available)();
  // Both passes over `len` (> 0) bytes of `text`. `out` has room for `len` bytes and never
  // overlaps `text`; it holds the text between the passes as the walk goes, and the result at
  // the end. The map of the text between the passes goes to `record` (started by the caller)
  // unless it is null; the stretches of `text` the result is made of go to `kept` unless it
  // is null. Without `write_result` no result is written (its length is still given), and the
  // pages of `out` the walk is done with go back to the system. Without `block_comments` the
  // block pass keeps everything, as it does after an opening marker that is never closed.
  WalkResult (*walk)(const unsigned char* text, size_t len, char* out, LiteralMap* record,
                     std::vector<Span>* kept, bool write_result, bool block_comments);
  // One exported pass alone (the block pass, or else the line pass) over `len` (> 0) bytes
  // of `text` into `out` (room for `len` bytes), reading the literals from `map` as it
  // stands, whatever text it was built from. `ok` is always true; `middle` is `len`.
  WalkResult (*pass)(const unsigned char* text, size_t len, char* out, const MapPart& map,
                     bool block_pass);
  // The same over a zero-terminated text whose end the walk finds as it goes, with room for
  // `most` bytes in `out`: then `middle` is the text's length. `ok` is false, and the result
  // unfinished, when the text is longer than `most`.
  WalkResult (*pass_to_end)(const unsigned char* text, size_t most, char* out,
                            const MapPart& map, bool block_pass);
  // The masks of the `blocks` blocks of 64 bytes from `text`, of which `len` bytes are the
  // text's (at most 64 * blocks): the bytes past them count as none of those sought, and
  // nothing past them is read.
  void (*quote_masks)(const unsigned char* text, size_t len, QuoteMasks* out, size_t blocks);
  // Appends the bounds of `len` bytes at `text` to `map` (started), as add_bounds_at() takes
  // them, those bytes standing `first` bytes into the text mapped; `inside` is all ones while
  // a literal runs on into them, and is left so at their end. False when the map failed.
  bool (*map_bounds)(const unsigned char* text, size_t len, size_t first, uint64_t& inside,
                     LiteralMap& map);
};

// The kernel the engine walks with.
const Kernel& walk_kernel();

// Every kernel this build holds, whether this processor runs it or not, the portable one first
// and the fastest last. Tests and benchmarks choose among them by name (engine_testing.h).
std::vector<const Kernel*> all_kernels();

}  // namespace plugcc
