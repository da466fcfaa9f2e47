#pragma once
// The rule the editor command and cutcomments share: a comment whose removal would change the
// program's code, as the language reads it, is kept whole; every other comment goes. It
// starts from what a removal (the engine's, or the filter's with its options) keeps, and only
// puts back what must go back.
#include <cstddef>
#include <string_view>
#include <vector>

#include "language/verify.h"
#include "plugins/plug_cut_comments/engine/engine.h"

namespace language {

// `kept` holds the stretches of `text` a removal keeps: in order, 0-based, half-open, none
// empty, none touching the next. Where the rewrite they make would read as other code than
// `text`, every removed stretch that overlaps code, or a comment whose removal changes the
// code token stream, goes back, together with every other removed stretch overlapping that
// comment, so that the comment stays whole; the result is then compared once more. Where that
// comparison still fails (never seen), nothing is removed at all. Afterwards the rewrite reads
// as the same code as `text`. `comments`, when given, receives the comments kept whole, in
// order. Linear in the text; a long text is compared on up to `threads` threads. True when
// `kept` changed. `same_before`, when given, receives how many stretches at the start of
// `kept` it left as they were (all of them when it returns false), so that a caller holding
// the rewrite need only make it again from there.
bool keep_code_whole(std::string_view text, std::vector<plugcc::Span>& kept,
                     std::vector<KeptComment>* comments, size_t threads = 1,
                     size_t* same_before = nullptr);

// The threads a long text is compared on: the cores this process may run on, up to twelve
// (the lexer, not the memory, bounds the comparison that far: on 15 cores, 64 MiB took 26 ms
// at best on eight threads and 20 ms on twelve).
size_t comparing_threads();

// The part of [begin, end) of `text` that no comment, literal or metacommand of `text` cut by
// one of its ends reaches into: from the end of the one that holds the byte at `begin` (past
// its start), to the start of the one that the end cuts. Empty (begin >= end) when one such
// item covers it all. Reads `text` from its start to `end`.
plugcc::Span uncut_part(std::string_view text, size_t begin, size_t end);

}  // namespace language
