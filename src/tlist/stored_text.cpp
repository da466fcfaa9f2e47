/*
 * Measures the text in a byte string and copies that many bytes, adding the zero that ends it.
 */
#include "tlist/stored_text.h"

#include <cstdlib>
#include <cstring>

namespace plugcc {

size_t stored_length(const TBYTESTRING& text) {
  if (text.PDATA == nullptr || text.ILENGTH <= 0) return 0;
  const auto length = static_cast<size_t>(text.ILENGTH);
  // The search stops at ILENGTH, so PDATA needs no terminator: bytes a, b, 0, c with ILENGTH 4
  // give 2.
  const void* zero = std::memchr(text.PDATA, 0, length);
  if (zero == nullptr) return length;
  return static_cast<size_t>(static_cast<const char*>(zero) - text.PDATA);
}

char* copy_text(const char* text, size_t length) {
  auto* copy = static_cast<char*>(std::calloc(length + 1, 1));
  if (copy != nullptr) std::memcpy(copy, text, length);  // the zero after it came with calloc
  return copy;
}

}  // namespace plugcc
