#pragma once
// How a cleaned text goes back into the editor: by deleting the stretches that go, or, where
// that would cost the editor far more, by one replacement; and where the user's place (caret,
// first visible line) lands afterwards. Positions count bytes from the cleaned text's start;
// lines are counted as the editor counts them (a line ends at LF, CR or CRLF).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/engine.h"

namespace plugcc {

// The user's place before the command, relative to the text it cleans.
struct PlaceBefore {
  int64_t caret = 0;         // may lie before or after the text
  int64_t top_line = 0;      // first visible line minus the text's first line
  int64_t first_column = 0;  // column at which the text starts in its first line
};

struct EditPlan {
  size_t removed = 0;             // stretches that go
  bool delete_stretches = false;  // else the whole text is replaced at once
  int64_t caret = 0;              // the caret's new place, relative as before
  int64_t top_line = 0;           // the first visible line's, relative as before
  double deletion_ms = 0;         // what the editor was estimated to need for each way
  double replacement_ms = 0;
};

// `text` (`len` bytes) became `result` (`result_len` bytes) by keeping the stretches `kept`,
// in order. Reads `text` once more: call it while the text is still valid. Linear in `len`.
EditPlan plan_edits(const char* text, size_t len, const std::vector<Span>& kept,
                    const char* result, size_t result_len, const PlaceBefore& before);

// Calls `remove(pos, len)` for each stretch of the `len`-byte text that `kept` leaves out,
// from the last to the first, so that each position is still the one in the original text.
template <class Remove>
void for_each_removed_backwards(const std::vector<Span>& kept, size_t len, Remove remove) {
  size_t end = len;
  for (size_t i = kept.size(); i-- > 0;) {
    if (kept[i].end < end) remove(kept[i].end, end - kept[i].end);
    end = kept[i].begin;
  }
  if (end > 0) remove(size_t{0}, end);
}

}  // namespace plugcc
