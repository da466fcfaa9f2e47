// The walk's floor with the kernel the walk runs on now.
#include <string_view>

#include "plugins/plug_cut_comments/engine/engine_testing.h"

namespace plugcc {

// One per kernel, in bare_passes_*.cpp.
namespace scalar {
// Declared by hand, as are the three below: the parameters must match the definition in
// bare_passes.h, or the link fails.
uint64_t bare_passes(const unsigned char* text, size_t len, char* middle, char* out);
}
namespace sse4 {
uint64_t bare_passes(const unsigned char* text, size_t len, char* middle, char* out);
}
namespace avx2 {
uint64_t bare_passes(const unsigned char* text, size_t len, char* middle, char* out);
}
namespace avx512 {
uint64_t bare_passes(const unsigned char* text, size_t len, char* middle, char* out);
}

// Only whole blocks are walked: with `len` 130, bytes 0 to 127 are copied and the last 2 left out.
uint64_t bare_passes(const unsigned char* text, size_t len, char* middle, char* out) {
  // As a string_view, so that == compares characters, not addresses.
  const std::string_view kernel = walk_kernel_name();
  if (kernel == "avx512") return avx512::bare_passes(text, len, middle, out);
  if (kernel == "avx2") return avx2::bare_passes(text, len, middle, out);
  if (kernel == "sse4") return sse4::bare_passes(text, len, middle, out);
  // Also reached by any name not tested above.
  return scalar::bare_passes(text, len, middle, out);
}

}  // namespace plugcc
