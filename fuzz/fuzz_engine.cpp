// The engine against the reference model: any text, byte-identical map, passes and
// pipeline, or the input is reported in hex and the run stops.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "differential.h"

namespace {
// Over a hundred of the scanner's blocks and room for the map to grow; longer inputs only
// repeat what these find, more slowly.
constexpr size_t kMaxInput = 8192;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string why =
      refmodel::compare_with_engine(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
  }
  return 0;
}
