#pragma once
// How a cleaned text goes back into the editor: by deleting the stretches that go, or by one
// replacement, whichever the real control is estimated to do sooner; where the user's place
// (caret, first visible line) lands afterwards; and on which line of the result a line's
// markers belong. Positions count bytes from the cleaned text's start;
// lines are counted as the editor counts them (a line ends at LF, CR or CRLF).
#include <cstddef>
#include <cstdint>
#include <memory>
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
  double deletion_ms = 0;         // what the editor was estimated to need for each way (the
  double replacement_ms = 0;      // first given up once past the second: at least that),
                                  // markers left out
};

// What the real control was measured to need to keep the markers of replaced lines: to find
// a marked line (walking only over marked lines) and read its markers, and to put one marker
// back.
inline constexpr double kMarkedLineMs = 0.0012;
inline constexpr double kMarkerPutBackMs = 0.002;

// `text` (`len` bytes) became `result` (`result_len` bytes) by keeping the stretches `kept`,
// in order. Reads `text` once more: call it while the text is still valid. Linear in `len`.
EditPlan plan_edits(const char* text, size_t len, const std::vector<Span>& kept,
                    const char* result, size_t result_len, const PlaceBefore& before);

// Where the lines of a text stand once it became a result. Made while the text can still be
// read, it keeps one bit a byte of the text (where a line starts after it), so that the new
// places of the few lines that need one, the marked ones, are worked out afterwards without
// the text and without a table of every line. Both linear in the text.
class LineMap {
 public:
  LineMap(const char* text, size_t len);  // throws std::bad_alloc

  struct Places {
    std::vector<int32_t> lines;  // one for each line asked about
    int32_t last = 0;            // the result's last line
  };
  // For each of `lines` (lines of the text counted from its first, in increasing order), the
  // line of `result` where its code now stands, into `out.lines`, which holds as many: where
  // its start went, or, for a line whose start went, the line where the stretch that took it
  // was, as deleting the stretches would move its markers; a line past the text's last gets
  // the result's last line. One walk over the lines asked about, the kept stretches and the
  // result, as far as the last of them; nothing is allocated, so it may run on a thread.
  void new_places(const std::vector<Span>& kept, const char* result, size_t result_len,
                  const std::vector<int32_t>& lines, Places& out) const;

 private:
  size_t len_;
  std::unique_ptr<uint64_t[]> ends_;  // bit i of word w: a line starts after byte 64 w + i
};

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
