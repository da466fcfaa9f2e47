#pragma once
// The layout clean-up that --tidy adds on top of the engine's result.
#include <cstddef>
#include <vector>

#include "plugins/plug_cut_comments/engine/engine.h"

namespace cutcomments {

// `text` (`len` bytes) with only the stretches `kept` (the engine's trace: in order, 0-based,
// half-open) left, and then: a line that held only comments and blanks disappears with its
// ending; the blanks before a comment that ran to the end of its line go; each surviving
// line ends as it did before (a carriage return the engine took with a comment comes back).
// Lines the engine did not touch, blank ones included, come out byte for byte. The result
// is again stretches of `text` (a carriage return that comes back is a byte of it).
std::vector<plugcc::Span> tidy_layout(const char* text, size_t len,
                                      const std::vector<plugcc::Span>& kept);

}  // namespace cutcomments
