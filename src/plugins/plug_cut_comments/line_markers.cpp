#include "line_markers.h"

#include <bit>
#include <cstdio>
#include <cstdlib>


namespace plugcc {
namespace {

// The control names a line's marker attributes by the line: "MARKERGET12".
struct LineAttribute {
  LineAttribute(const char* base, int32_t line) {
    std::snprintf(name, sizeof name, "%s%d", base, static_cast<int>(line));
  }
  char name[32];
};

// The next marked line from `from` on, or -1; -1 too past `last` (unless that is -1).
int32_t next_marked_line(Ihandle* editor, int32_t from, int32_t last) {
  IupSetAttribute(editor, LineAttribute("MARKERNEXT", from).name, "-1");  // any marker
  const int found = IupGetInt(editor, "LASTMARKERFOUND");
  if (found < from || (last >= 0 && found > last)) return -1;
  return static_cast<int32_t>(found);
}

}  // namespace

int32_t first_marked_line(Ihandle* editor, int32_t first, int32_t last) {
  return next_marked_line(editor, first, last);
}

bool read_marked_lines(Ihandle* editor, int32_t from, int32_t last, double budget_ms,
                       std::vector<MarkedLine>& marked) {
  double ms = 0;
  for (int32_t line = from; line >= 0; line = next_marked_line(editor, line + 1, last)) {
    // A mask with marker 31 reads as a number past INT_MAX: read as text.
    const char* value = IupGetAttribute(editor, LineAttribute("MARKERGET", line).name);
    const auto mask = static_cast<uint32_t>(value != nullptr ? std::strtoul(value, nullptr, 10) : 0);
    if (mask == 0) continue;
    ms += kMarkedLineMs + kMarkerPutBackMs * std::popcount(mask);
    if (ms > budget_ms) return false;
    marked.push_back({line, mask});
    if (line == INT32_MAX) break;
  }
  return true;
}

std::vector<int32_t> lines_from(const std::vector<MarkedLine>& marked, int32_t first) {
  std::vector<int32_t> lines;
  lines.reserve(marked.size());
  for (const MarkedLine& m : marked) lines.push_back(m.line - first);
  return lines;
}

void put_markers_back(Ihandle* editor, const std::vector<MarkedLine>& marked, int32_t first,
                      const LineMap::Places& places) {
  if (marked.empty() || places.lines.size() != marked.size()) return;
  // Deleting the old text gathered its lines' markers on one of these two lines.
  const int32_t last = first + places.last;
  IupSetAttribute(editor, LineAttribute("MARKERDELETE", first).name, "-1");
  if (last != first) IupSetAttribute(editor, LineAttribute("MARKERDELETE", last).name, "-1");
  for (size_t i = 0; i < marked.size(); ++i) {
    const int32_t to = first + places.lines[i];
    for (uint32_t bits = marked[i].mask; bits != 0; bits &= bits - 1) {
      IupSetStrf(editor, LineAttribute("MARKERADD", to).name, "%d", std::countr_zero(bits));
    }
  }
}

}  // namespace plugcc
