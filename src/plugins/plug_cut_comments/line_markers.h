#pragma once
// The line markers (bookmarks, breakpoints) of the lines one replacement rewrites: found
// before it, walking only over the marked lines, and put back afterwards on the lines where
// their code now stands. Lines are the editor's, counted from 0.
#include <cstdint>
#include <vector>

#include "toolkit_calls.h"

namespace plugcc {

struct MarkedLine {
  int32_t line;
  uint32_t mask;  // markers 0 to 31
};

// The first line from `first` to `last` (-1: to the document's end) that holds a marker, or -1.
int32_t first_marked_line(Ihandle* editor, int32_t first, int32_t last);

// The marked lines from `from` (one that first_marked_line found) to `last` (-1: the end),
// in order, with their markers. False, with `marked` incomplete, once finding them and
// putting their markers back is estimated to take longer than `budget_ms`.
bool read_marked_lines(Ihandle* editor, int32_t from, int32_t last, double budget_ms,
                       std::vector<MarkedLine>& marked);

// After the text from line `first` on was replaced: takes off what the control left on the
// first and last lines of the new text, then puts each marker of `marked` on line
// `first + new_lines[line - first]` (a line past the table's end: the new text's last).
void put_markers_back(Ihandle* editor, const std::vector<MarkedLine>& marked, int32_t first,
                      const std::vector<int32_t>& new_lines);

}  // namespace plugcc
