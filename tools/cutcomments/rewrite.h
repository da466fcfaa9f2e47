#pragma once
// A rewrite of a text. Every rewrite is a subsequence of its original, so it is carried as
// the original and the stretches of it that stay; the text itself is only made where
// something needs it whole.
#include <string>
#include <string_view>
#include <vector>

#include "plugins/plug_cut_comments/engine/engine.h"

namespace cutcomments {

// `original` with only the stretches `kept` left: in order, 0-based, half-open, none empty
// and no two touching (touching ones are one stretch). `original` is not owned: the text
// it names must outlive the rewrite.
struct Rewrite {
  std::string_view original;
  std::vector<plugcc::Span> kept;

  size_t size() const;     // bytes of the result
  bool changed() const;    // whether the result differs from the original
  std::string text() const;  // the result, made whole
};

// Adds [begin, end) of the original after the stretches in `kept`, joining it to the last
// one when they touch. An empty stretch adds nothing.
void append_kept(std::vector<plugcc::Span>& kept, size_t begin, size_t end);

}  // namespace cutcomments
