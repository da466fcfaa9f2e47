#pragma once
// Both comment passes as one walk over bit masks, for processors with 64-byte vectors that
// can compress bytes (AVX-512 VBMI2). Each 64-byte block is classified once per pass, and
// the comments are found by carries through the masks rather than stop by stop; the kept
// bytes of a block are written with one compress. Gives exactly what the stop-by-stop walk
// gives, on every text.
#include <cstddef>
#include <vector>

#include "engine.h"
#include "engine_testing.h"
#include "literal_map.h"

namespace plugcc {

// Whether this processor can run the mask walk: mask_walk_available() (engine_testing.h).

struct MaskWalkResult {
  bool ok;        // false: memory for the trace ran out, or the map being recorded failed
  size_t middle;  // length of the text between the passes
  size_t length;  // length of the result, which stands at the start of `out`
  bool left_open;  // the block pass ended inside a block comment it never found closed
  bool in_line_comment;  // either pass ended inside a line comment (or metacommand) whose
                         // line runs on past the text
};

// Runs the block pass and the line pass over `len` (> 0) bytes of `text`. `out` has room for
// `len` bytes and never overlaps `text`; it holds the text between the passes as the walk
// goes, and the result at the end. The map of the text between the passes goes to `record`
// (started by the caller) unless it is null; the stretches of `text` the result is made of
// go to `kept` unless it is null. Without `write_result` no result is written (its length is
// still given), and the pages of `out` the walk is done with go back to the system. Without
// `block_comments` the block pass keeps everything, as it does after an opening marker that
// is never closed.
MaskWalkResult mask_walk(const unsigned char* text, size_t len, char* out, LiteralMap* record,
                         std::vector<Span>* kept, bool write_result, bool block_comments = true);

struct MaskPassResult {
  bool matched;    // false: the map's literals are not the text's own; nothing is given then
  size_t length;   // of the result, at the start of `out`
  bool left_open;  // the block pass ended inside a block comment it never found closed
  bool in_line_comment;  // the text ended inside a line comment (or metacommand) whose line
                         // runs on past it
};

// One exported pass alone (the block pass, or else the line pass) over `len` (> 0) bytes of
// `text` into `out` (room for `len` bytes), for a caller that reads the literals from `map`:
// the walk finds them in the text itself and checks them against the map bound by bound. When
// they are the same, the result is the one reading the map gives.
MaskPassResult mask_walk_pass(const unsigned char* text, size_t len, char* out,
                              const MapPart& map, bool block_pass);

}  // namespace plugcc
