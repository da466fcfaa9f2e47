#pragma once
// Deterministic texts of the host's language in the shapes the benchmarks measure. The same
// shape and size always give the same bytes, so runs on different days compare.
#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

inline constexpr std::string_view kShapes[] = {"typical", "oneline", "quoted",
                                               "blocks",  "lines",   "unclosed"};

// Exactly `size` bytes of the named shape; no zero byte. Unknown names give an empty text.
std::string make_text(std::string_view shape, size_t size);

}  // namespace bench
