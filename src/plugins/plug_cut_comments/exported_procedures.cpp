#include "exported_procedures.h"

#include "engine/literal_map.h"

// Constant-initialized: no initializer of this library can run after the load-time
// constructor has made it.
constinit plugcc::LiteralMap IARRAYINDEXQUOTES;

void reset_module_map() { IARRAYINDEXQUOTES.reset_to_load_state(); }

extern "C" {

void FILLVALUESQUOTESPOSITIONSPROC(const char* text) {
  plugcc::map_literals(text, IARRAYINDEXQUOTES);
}

TBYTESTRING DELETEMULTILINECOMMENTSPROC(const char* text) {
  return plugcc::cut_block_comments(text, IARRAYINDEXQUOTES);
}

TBYTESTRING DELETESINGLELINECOMMENTSPROC(const char* text) {
  return plugcc::cut_line_comments(text, IARRAYINDEXQUOTES);
}

}  // extern "C"
