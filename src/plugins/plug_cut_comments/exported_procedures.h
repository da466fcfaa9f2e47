#pragma once
// The exported procedures of the string-literal map and the two comment removers, and the
// module's map they share. They take zero-terminated text, where null is the empty text.
#include "declarations/tbytestring.h"
#include "engine/engine.h"
#include "plugcc_export.h"

// The module-wide map: each removal step reads the map the step before it has just built
// here, and the host may read it too. One empty entry from load on.
extern plugcc::LiteralMap IARRAYINDEXQUOTES;

// Puts IARRAYINDEXQUOTES in its state right after load: one empty entry at index 0.
void reset_module_map();

extern "C" {

// Rebuilds IARRAYINDEXQUOTES from `text`. A text too long for 32-bit positions, or memory
// running out, leaves a map that holds nothing and makes the passes below answer empty.
PLUGCC_EXPORT void FILLVALUESQUOTESPOSITIONSPROC(const char* text);

// `text` without its block comments, read against the map built from this same text. An
// unclosed opening marker and everything after it stay. Empty: no text left, or no result
// could be made (memory, a text over 2^31 - 3 bytes, a map whose build failed).
PLUGCC_EXPORT TBYTESTRING DELETEMULTILINECOMMENTSPROC(const char* text);

// `text` without its line comments, read against the map built from this same text; a
// comment at the end of the text takes everything to the end. Empty as above.
PLUGCC_EXPORT TBYTESTRING DELETESINGLELINECOMMENTSPROC(const char* text);

}  // extern "C"
