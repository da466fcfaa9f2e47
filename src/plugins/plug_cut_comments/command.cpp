// The cut-comments command: the current tab's selection, or its whole text, through the
// engine and back into the editor as one undo step that deletes only what goes, with the
// caret, the view, the markers and the selection where the same code now stands.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "clean_stretch.h"
#include "edit_plan.h"
#include "engine/engine.h"
#include "exported_procedures.h"
#include "frame.h"
#include "line_markers.h"

namespace {

// Nearest integer, halves to the even neighbour, whatever rounding mode the host has set
// (every step here is exact for the values a tab position can take).
double round_half_even(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction < 0.5) return below;
  if (fraction > 0.5) return below + 1;
  return std::fmod(below, 2.0) == 0 ? below : below + 1;
}

// The editor slot named by the tabs' "VALUEPOS" text; a null or empty text is slot 0. False
// for a text that is no decimal number or names no slot: then there is no editor to work on.
bool editor_slot(const char* value_pos, int& slot) {
  double value = 0;
  if (value_pos != nullptr && *value_pos != '\0') {
    const char* end = value_pos + std::strlen(value_pos);
    const auto [stop, error] = std::from_chars(value_pos, end, value);  // '.' in any locale
    if (error != std::errc() || stop != end) return false;
  }
  const double rounded = round_half_even(value);
  if (!(rounded >= 0 && rounded <= kEditorSlots - 1)) return false;  // NaN fails here too
  slot = static_cast<int>(rounded);
  return true;
}

bool is_empty(const char* text) { return text == nullptr || *text == '\0'; }

// The selection as the editor reports it: its byte range and the line and column where it
// starts. `known` is false when the editor did not say.
struct Selection {
  bool known = false;
  int begin = 0;
  int end = 0;
  int line = 0;
  int column = 0;
  int end_line = -1;  // -1: the document's end
};

Selection read_selection(Ihandle* editor) {
  Selection sel;
  const char* range = IupGetAttribute(editor, "SELECTIONPOS");  // "begin:end", in order
  sel.known = range != nullptr && std::sscanf(range, "%d:%d", &sel.begin, &sel.end) == 2 &&
              0 <= sel.begin && sel.begin <= sel.end;
  const char* lines = IupGetAttribute(editor, "SELECTION");  // "line,column:line,column"
  int end_column = 0;
  if (lines == nullptr || std::sscanf(lines, "%d,%d:%d,%d", &sel.line, &sel.column,
                                      &sel.end_line, &end_column) != 4) {
    sel.line = sel.column = 0;
    sel.end_line = -1;
  }
  return sel;
}

// Which way a host asked for, for measuring both: PLUGCC_EDIT_PATH "delete" or "replace";
// anything else leaves the choice to the estimate.
enum class Way { estimate, delete_stretches, replace };
Way asked_way() {
  const char* asked = std::getenv("PLUGCC_EDIT_PATH");
  if (asked == nullptr) return Way::estimate;
  if (std::strcmp(asked, "delete") == 0) return Way::delete_stretches;
  if (std::strcmp(asked, "replace") == 0) return Way::replace;
  return Way::estimate;
}

// Puts the caret (and, after a replacement of a selection, the selection) and the first
// visible line where the same code now stands.
void restore_place(Ihandle* editor, const Selection& sel, bool whole, bool replaced,
                   const plugcc::EditPlan& plan, size_t result_len, int64_t caret_before) {
  const auto new_begin = static_cast<int64_t>(sel.begin);
  if (whole) {
    IupSetStrf(editor, "CARETPOS", "%lld", static_cast<long long>(new_begin + plan.caret));
  } else if (replaced) {  // the replacement left nothing selected: select the cleaned text
    const int64_t new_end = new_begin + static_cast<int64_t>(result_len);
    const bool caret_at_start = caret_before == sel.begin;
    IupSetStrf(editor, "SELECTIONPOS", "%lld:%lld",
               static_cast<long long>(caret_at_start ? new_end : new_begin),
               static_cast<long long>(caret_at_start ? new_begin : new_end));
  }
  const int64_t top = static_cast<int64_t>(sel.line) + plan.top_line;
  IupSetStrf(editor, "FIRSTVISIBLELINE", "%lld", static_cast<long long>(top < 0 ? 0 : top));
}

}  // namespace

int64_t ITEM_CUT_COMMENTS_CALLBACK(Ihandle*) {
  const THOSTGLOBALS* host = TGLOBALVARIABLESDLL;
  if (host != nullptr && IupGetChildCount(host->HTABS) > 1) CUTCOMMENTSPROC();
  return IUP_DEFAULT;
}

void CUTCOMMENTSPROC(void) {
  const THOSTGLOBALS* host = TGLOBALVARIABLESDLL;
  if (host == nullptr) return;  // a direct call before INITPLUGINPROC kept a record
  int slot = 0;
  if (!editor_slot(IupGetAttribute(host->HTABS, "VALUEPOS"), slot)) return;
  Ihandle* editor = host->HEDITORS[slot];
  if (editor == nullptr) return;

  // The user's place, read before selecting the whole text moves it.
  const int caret = IupGetInt(editor, "CARETPOS");
  const int top = IupGetInt(editor, "FIRSTVISIBLELINE");
  Selection sel = read_selection(editor);
  // Whether a line the text covers holds a marker, asked before the text is read (it lives
  // only until the next call): the lines' new places are then worked out from it.
  const int32_t marked = plugcc::first_marked_line(editor, sel.line, sel.end_line);
  const char* text = IupGetAttribute(editor, "SELECTEDTEXT");
  const bool whole = is_empty(text);
  if (whole) {  // nothing selected: the whole document
    IupSetFocus(editor);
    const int count = IupGetInt(editor, "COUNT");
    IupSetStrf(editor, "SELECTIONPOS", "%d:%d", 0, count);
    text = IupGetAttribute(editor, "SELECTEDTEXT");
    if (is_empty(text)) return;  // an empty document: no undo step, no change mark
    sel = Selection{true, 0, count, 0, 0, -1};
  }
  // The toolkit may reuse `text` on its next call: the engine and the plan read it whole
  // before then.
  const size_t len = std::strlen(text);
  std::string_view document(text, len);
  size_t begin = 0;
  if (!whole) {
    // A selection is read as the document reads it: what its first byte is in, which
    // comments lie wholly inside it, whether the code around it stays the same.
    if (!sel.known || static_cast<size_t>(sel.end - sel.begin) != len) return;
    const int count = IupGetInt(editor, "COUNT");
    const char* value = IupGetAttribute(editor, "VALUE");
    // The control hands the text out up to a zero byte: a document holding one cannot be
    // read whole, and what follows the zero byte may belong to a comment the selection cuts.
    const size_t value_len = value != nullptr ? std::strlen(value) : 0;
    if (count < 0 || value_len != static_cast<size_t>(count) ||
        value_len < static_cast<size_t>(sel.end)) {
      return;
    }
    document = std::string_view(value, value_len);
    begin = static_cast<size_t>(sel.begin);
    text = value + begin;
  }
  plugcc::Cleaned cleaned;
  try {
    cleaned = plugcc::clean_stretch(document, begin, begin + len, &IARRAYINDEXQUOTES);
  } catch (const std::exception&) {  // memory: the document stays as it was
    return;
  }
  if (cleaned.status != plugcc::CutStatus::ok) return;  // the user's text is never half replaced
  const std::vector<plugcc::Span>& kept = cleaned.kept;
  const char* result = cleaned.text.PDATA != nullptr ? cleaned.text.PDATA : "";
  const auto result_len = static_cast<size_t>(cleaned.text.ILENGTH);
  // Deleting needs the text's place in the document; an editor that did not say, or said
  // something that does not fit the text, gets the whole replacement and keeps its place.
  const bool placed = sel.known && static_cast<size_t>(sel.end - sel.begin) == len;
  const plugcc::EditPlan plan = plugcc::plan_edits(
      text, len, kept, result, result_len,
      plugcc::PlaceBefore{static_cast<int64_t>(caret) - sel.begin,
                          static_cast<int64_t>(top) - sel.line, sel.column});
  const Way way = asked_way();
  bool deleting = placed && (way == Way::estimate ? plan.delete_stretches
                                                  : way == Way::delete_stretches);
  // Replacing moves the markers of the lines it rewrites: where each line's code will stand.
  // Where the text's lines start is kept (a bit a byte) while it can be read, so that only
  // the marked lines' new places are worked out, once they are known. Keeping them may cost
  // what replacing saves over deleting, at least as far as the plan followed deleting.
  std::unique_ptr<plugcc::LineMap> line_map;
  const double markers_budget_ms =
      way == Way::estimate ? plan.deletion_ms - plan.replacement_ms : 1e300;
  if (plan.removed > 0 && placed && !deleting && marked >= 0) {
    try {
      line_map = std::make_unique<plugcc::LineMap>(text, len);
    } catch (const std::bad_alloc&) {
      deleting = true;  // the one way that needs no memory to keep the markers
    }
  }
  text = nullptr;

  if (plan.removed > 0) {
    std::vector<plugcc::MarkedLine> markers;
    std::vector<int32_t> asked;  // the marked lines, counted from the text's first
    plugcc::LineMap::Places places;
    if (!deleting && line_map != nullptr) {
      try {
        // Too many markers make keeping them cost more than deleting the stretches.
        deleting = !plugcc::read_marked_lines(editor, marked, sel.end_line, markers_budget_ms,
                                              markers);
        if (!deleting) {
          asked = plugcc::lines_from(markers, sel.line);
          places.lines.resize(asked.size());
        }
      } catch (const std::bad_alloc&) {
        deleting = true;
      }
    }
    // The markers' new places are worked out beside the replacement, which takes the control
    // far longer; neither writes what the other reads.
    const auto work_out_places = [&] {
      line_map->new_places(kept, result, result_len, asked, places);
    };
    std::thread placing;
    if (!deleting && !asked.empty()) {
      try {
        placing = std::thread(work_out_places);
      } catch (const std::exception&) {
        work_out_places();
      }
    }
    IupSetAttribute(editor, "UNDOACTION", "BEGIN");
    if (deleting) {
      // From the last to the first, so that every position still counts in the old text;
      // what stays is never written, so its bytes (a zero byte too) stay as they are.
      plugcc::for_each_removed_backwards(kept, len, [&](size_t pos, size_t n) {
        IupSetStrf(editor, "DELETERANGE", "%d,%d", sel.begin + static_cast<int>(pos),
                   static_cast<int>(n));
      });
    } else {
      IupSetAttribute(editor, "SELECTEDTEXT", result);  // "" deletes; null would not
    }
    IupSetAttribute(editor, "UNDOACTION", "END");
    if (placing.joinable()) placing.join();
    if (!deleting) plugcc::put_markers_back(editor, markers, sel.line, places);
    if (placed) restore_place(editor, sel, whole, !deleting, plan, result_len, caret);
  } else if (placed && whole) {
    restore_place(editor, sel, whole, false, plan, result_len, caret);  // undo the select-all
  }
  IupSetAttribute(editor, "ISCHANGES", "YES");
  std::free(cleaned.text.PDATA);
}
