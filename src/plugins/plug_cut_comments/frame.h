#pragma once
// The plug-in frame: the entry procedure that hangs the menu item, and the command the item
// runs. It only moves text between the toolkit and the engine.
#include <cstdint>

#include "host_record.h"
#include "plugcc_export.h"
#include "toolkit_calls.h"

// The host's record, borrowed for the life of the process; null until INITPLUGINPROC.
extern THOSTGLOBALS* TGLOBALVARIABLESDLL;

extern "C" {

// Called once by the host after loading the library, with its record first (the other three
// arguments are not read). Keeps the record and hangs the item into the configured submenu
// of the menu bar's second entry. 1 when the item hangs; 0, with no menu changed, otherwise.
PLUGCC_EXPORT int64_t INITPLUGINPROC(void* host, void* unused1, void* unused2, void* unused3);

// The item's "ACTION": the toolkit calls it each time the user chooses the item. Runs the
// command when the tabs control holds two tabs or more; always answers -2 (IUP_DEFAULT).
PLUGCC_EXPORT int64_t ITEM_CUT_COMMENTS_CALLBACK(Ihandle* item);

// Strips the comments of the current tab's selection, or of its whole text when nothing is
// selected, as one undo step, and marks the document changed. Leaves the document as it was
// when no whole result can be made, and does nothing without a usable tab or editor.
PLUGCC_EXPORT void CUTCOMMENTSPROC(void);

}  // extern "C"
