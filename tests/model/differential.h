#pragma once
// Runs the engine and the reference model on one text and says where they part.
#include <string>
#include <string_view>

namespace refmodel {

// Empty when the engine agrees with the model byte for byte: the map (its bounds, every filled
// entry and the empty ones behind), the block pass and the line pass through the exported
// procedures (on the text up to its first zero byte), and the whole pipeline with its trace
// and its stretches alone (on all of it).
// Otherwise the first disagreement, with the input in hex.
std::string compare_with_engine(std::string_view text);

// `bytes` as hex pairs, for a reproducible report of a failing input.
std::string hex(std::string_view bytes);

}  // namespace refmodel
