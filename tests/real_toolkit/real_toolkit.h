#pragma once
// The real toolkit's functions this test host calls beyond those the plug-in calls
// (toolkit_calls.h), declared from the toolkit's public documentation, and the host's window
// built from them as the editor builds it.
#include <cstdint>
#include <string>
#include <vector>

#include "plugins/plug_cut_comments/host_record.h"
#include "toolkit_calls.h"

extern "C" {
int IupOpen(int* argc, char*** argv);
void IupClose(void);
void IupScintillaOpen(void);
Ihandle* IupScintilla(void);
Ihandle* IupDialog(Ihandle* child);
Ihandle* IupVbox(Ihandle* child, ...) __attribute__((sentinel));
Ihandle* IupTabs(Ihandle* child, ...) __attribute__((sentinel));
Ihandle* IupSeparator(void);
Ihandle* IupConfig(void);
void IupConfigSetVariableStr(Ihandle* ih, const char* group, const char* key, const char* value);
void IupSetAttributeHandle(Ihandle* ih, const char* name, Ihandle* ih_named);
int IupShow(Ihandle* ih);
void IupFlush(void);
Icallback IupGetCallback(Ihandle* ih, const char* name);
intptr_t IupScintillaSendMessage(Ihandle* ih, unsigned int message, uintptr_t wparam,
                                 intptr_t lparam);
}

inline constexpr const char* kConfigGroup = "Captions";
inline constexpr const char* kItemCaption = "Cut comments";
inline constexpr const char* kSubmenuTitle = "Extended editing";

struct RealWindow {
  THOSTGLOBALS record{};
  Ihandle* dialog = nullptr;
  Ihandle* menu_bar = nullptr;
  Ihandle* edit_menu = nullptr;  // the drop-down menu of the second entry
  Ihandle* tabs = nullptr;
  std::vector<Ihandle*> editors;  // two tabs
};

// Opens the toolkit and shows the host's window: menu bar File, Edit, Help; two tabs with an
// editor each, a few lines high; the configuration with the item's caption and the
// submenu's title; the record pointing at all of them.
RealWindow& open_real_window(int& argc, char**& argv);

// The editor's whole text, zero bytes included, and a new document in it: nothing selected,
// the caret at 0, the view at the top, no undo step, marker or change mark.
std::string editor_text(Ihandle* editor);
void load_document(Ihandle* editor, const std::string& text);
