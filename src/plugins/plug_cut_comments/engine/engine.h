#pragma once
// The comment-stripping engine: bytes in, comment-free bytes out. It knows nothing of the
// toolkit; the exported procedures take zero-terminated text, where null is the empty text.
#include <cstddef>
#include <vector>

#include "declarations/tbytestring.h"
#include "plugcc_export.h"

extern "C" {

// Rebuilds IARRAYINDEXQUOTES from `text`. A text too long for 32-bit positions, or memory
// running out, leaves a map that holds nothing and makes the passes below answer empty.
PLUGCC_EXPORT void FILLVALUESQUOTESPOSITIONSPROC(const char* text);

// `text` without its block comments, read against the map built from this same text. An
// unclosed opening marker and everything after it stay. Empty: no text left, or no result
// could be made (memory, a text over 2^31 - 3 bytes, a map whose build failed).
PLUGCC_EXPORT TBYTESTRING DELETEMULTILINECOMMENTSPROC(const char* text);

// `text` without its line comments, read against the map built from this same text; a
// comment at the end of the text takes everything to the end. Empty as above.
PLUGCC_EXPORT TBYTESTRING DELETESINGLELINECOMMENTSPROC(const char* text);

}  // extern "C"

namespace plugcc {

enum class CutStatus { ok, out_of_memory, too_long };

struct CutResult {
  CutStatus status;
  TBYTESTRING text;  // the comment-free text when ok (empty when nothing is left), else empty
};

// A stretch of the input, 0-based and half-open.
struct Span {
  size_t begin;
  size_t end;
};

// The whole pipeline on `len` bytes of `text`: map, block comments, map of that result,
// line comments, with the result the four exported calls give, in one forward walk (the
// block pass a cache-sized step ahead of the line pass). Leaves IARRAYINDEXQUOTES holding
// the map of the intermediate text. A failed run says why and owns nothing; the caller frees
// an ok result's PDATA.
CutResult cut_comments(const char* text, size_t len);

// The same, also listing the stretches of the input the result is made of, in order.
CutResult cut_comments_traced(const char* text, size_t len, std::vector<Span>& kept);

// Only the stretches of the input that cut_comments() keeps, in order, apart from each other
// (none empty, none touching the next): their concatenation is its result. No result text
// is made, the text between the passes is held a few steps at a time (all of it only after
// a block comment left open), and IARRAYINDEXQUOTES is left as it was. A failed run leaves
// `kept` empty.
CutStatus trace_comments(const char* text, size_t len, std::vector<Span>& kept);

// trace_comments() on a piece of a longer text, walked as if it were the whole text.
// `left_open` says whether the block pass ended inside a block comment it never found closed:
// the stretches are then right only if nothing after the piece closes it. A piece that starts
// right after a line feed, with neither an apostrophe nor a slash there, is walked from its
// start as the whole text's walk would go on there unless a block comment is open there: a
// piece before it that ends there says so with its `left_open`.
CutStatus trace_piece(const char* text, size_t len, std::vector<Span>& kept, bool& left_open);

// The walk the functions above take: over bit masks where the processor can compress
// bytes in 64-byte vectors (the fastest), or stop by stop everywhere. Both give the same
// results; tests run each.
enum class Walk { fastest, stop_by_stop };
void choose_walk(Walk walk);

// The threads a long text is walked on (the cores there are, up to a few): texts of two
// megabytes and more go through the pipeline and the exported passes in pieces on them,
// where there are two or more.
size_t walk_threads();

// Long texts go through the pipeline in pieces on threads, which gives the same results as
// one walk. Tests choose pieces of about `size` bytes on `threads` threads, to put seams
// everywhere; a `size` of 0 goes back to the usual choice.
void choose_pieces(size_t size, size_t threads);

}  // namespace plugcc
