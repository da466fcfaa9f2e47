#pragma once
// Which comments of the document's text, or of a stretch of it, the command removes: the
// engine's result, with every comment whose removal would change the code kept whole, as
// the language reads the document. Bytes to bytes; nothing of the toolkit.
#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/engine.h"

namespace plugcc {

struct Cleaned {
  CutStatus status = CutStatus::ok;
  std::vector<Span> kept;  // the stretches of [begin, end) that stay, counted from begin
  TBYTESTRING text{};      // what they make, when ok; the caller frees PDATA
};

// The comments of `text` in [begin, end) removed: only those that lie wholly inside it as
// `text` reads them (a comment or literal that an end of the stretch cuts is left alone), by
// the engine's rules, except that a comment whose removal would change the code of `text`
// stays whole. Nothing outside the stretch changes. For the whole text the engine reads the
// text as it is. A long text is compared on threads. The map of the engine's text between
// its passes goes to `middle_map` unless it is null.
Cleaned clean_stretch(std::string_view text, size_t begin, size_t end,
                      LiteralMap* middle_map = nullptr);

}  // namespace plugcc
