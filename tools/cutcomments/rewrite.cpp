/*
 * Measures, compares and builds a rewrite's result from its kept spans alone, and grows such a
 * span list in order.
 */
#include "rewrite.h"

#include <new>

namespace cutcomments {

size_t Rewrite::size() const {
  size_t n = 0;
  // Ends are exclusive: {0,3} and {5,9} give 3 + 4 = 7.
  for (const plugcc::Span& s : kept) n += s.end - s.begin;
  return n;
}

// A subsequence as long as its original is the original.
bool Rewrite::changed() const { return size() != original.size(); }

std::string Rewrite::text() const {
  std::string out;
  out.reserve(size());
  for (const plugcc::Span& s : kept) out.append(original.substr(s.begin, s.end - s.begin));
  return out;
}

void append_kept(std::vector<plugcc::Span>& kept, size_t begin, size_t end) {
  if (begin == end) return;
  // A false return becomes an exception, so callers have no result to check.
  if (!plugcc::append_span(kept, plugcc::Span{begin, end})) throw std::bad_alloc();
}

}  // namespace cutcomments
