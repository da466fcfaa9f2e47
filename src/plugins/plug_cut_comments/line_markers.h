#pragma once
// The line markers (bookmarks, breakpoints) of the lines one replacement rewrites: found
// before it, walking only over the marked lines, and put back afterwards on the lines where
// their code now stands. Lines are the editor's, counted from 0.
#include <cstdint>
#include <vector>

#include "edit_plan.h"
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

// The lines of `marked`, counted from line `first`: what LineMap::new_places asks about.
std::vector<int32_t> lines_from(const std::vector<MarkedLine>& marked, int32_t first);

// After the text from line `first` on was replaced: takes off what the control left on the
// first and last lines of the new text, then puts the markers of each line of `marked` on
// line `first + places.lines[i]`, its line of the new text.
void put_markers_back(Ihandle* editor, const std::vector<MarkedLine>& marked, int32_t first,
                      const LineMap::Places& places);

}  // namespace plugcc
