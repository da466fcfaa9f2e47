#pragma once
// The engine's stretches of one long text, traced in pieces on several threads.
#include <cstddef>
#include <string_view>
#include <vector>

#include "plugins/plug_cut_comments/engine/engine.h"

namespace cutcomments {

// What plugcc::trace_comments() gives for `text`, stretch for stretch, traced in pieces on up
// to `threads` threads when the text is long enough to gain by it. Pieces start right after
// a line feed; a piece that ends inside a block comment is traced again with the pieces after
// it up to the first that ends outside one, and when that still ends inside one, with all
// the rest, so the work stays within three walks of the text.
plugcc::CutStatus trace_in_pieces(std::string_view text, size_t threads,
                                  std::vector<plugcc::Span>& kept);

// The same with pieces of at least `least_piece` bytes (tests cut short texts into many).
plugcc::CutStatus trace_in_pieces(std::string_view text, size_t threads, size_t least_piece,
                                  std::vector<plugcc::Span>& kept);

}  // namespace cutcomments
