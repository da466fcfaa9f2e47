// The cut-comments command: the current tab's selection, or its whole text, through the
// engine and back into the editor as one undo step.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "engine.h"
#include "frame.h"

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

  const char* text = IupGetAttribute(editor, "SELECTEDTEXT");
  if (is_empty(text)) {  // nothing selected: the whole document
    IupSetFocus(editor);
    const int count = IupGetInt(editor, "COUNT");
    IupSetStrf(editor, "SELECTIONPOS", "%d:%d", 0, count);
    text = IupGetAttribute(editor, "SELECTEDTEXT");
    if (is_empty(text)) return;  // an empty document: no undo step, no change mark
  }
  // The toolkit may reuse `text` on its next call: the engine has read it whole before then.
  plugcc::CutResult cut = plugcc::cut_comments(text, std::strlen(text));
  if (cut.status != plugcc::CutStatus::ok) return;  // the user's text is never half replaced

  IupSetAttribute(editor, "UNDOACTION", "BEGIN");
  // "" deletes the selection; a null value would leave it in place.
  IupSetAttribute(editor, "SELECTEDTEXT", cut.text.PDATA != nullptr ? cut.text.PDATA : "");
  IupSetAttribute(editor, "UNDOACTION", "END");
  IupSetAttribute(editor, "ISCHANGES", "YES");
  std::free(cut.text.PDATA);
}
