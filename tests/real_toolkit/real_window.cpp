/*
 * Builds and shows the window that the plug-in is hung in, and moves whole documents into and out
 * of its editors. The toolkit is opened first, then menus, editors and dialog are joined and
 * shown, and last the record is filled with their handles. Text travels by length through the
 * control's messages, so zero bytes survive in both directions.
 */
#include <cstring>

#include "real_toolkit.h"

namespace {

// The control's own messages, numbered as its documentation gives them: the test needs
// them only to put in and read out text with zero bytes.
constexpr unsigned kAppendText = 2282;
constexpr unsigned kGetText = 2182;

Ihandle* item(const char* title) { return IupItem(title, nullptr); }

}  // namespace

RealWindow& open_real_window(int& argc, char**& argv) {
  // Static, because the caller and the plug-in keep pointers into it after the return. The
  // function is meant to be called once.
  static RealWindow w;
  IupOpen(&argc, &argv);
  IupScintillaOpen();
  Ihandle* file_menu =
      IupMenu(item("&Open"), item("&Save"), IupSeparator(), item("E&xit"), nullptr);
  w.edit_menu = IupMenu(item("&Undo"), item("&Redo"), IupSeparator(), item("Cu&t"),
                        item("&Copy"), item("&Paste"), nullptr);
  Ihandle* help_menu = IupMenu(item("&About"), nullptr);
  w.menu_bar = IupMenu(IupSubmenu("&File", file_menu), IupSubmenu("&Edit", w.edit_menu),
                       IupSubmenu("&Help", help_menu), nullptr);
  w.editors = {IupScintilla(), IupScintilla()};
  w.tabs = IupTabs(w.editors[0], w.editors[1], nullptr);
  w.dialog = IupDialog(IupVbox(w.tabs, nullptr));
  // Attached before IupShow, which creates the native widgets of the dialog and its menu bar
  // together.
  IupSetAttributeHandle(w.dialog, "MENU", w.menu_bar);
  IupSetAttribute(w.dialog, "SIZE", "320x110");  // a few lines: the view scrolls
  Ihandle* config = IupConfig();
  IupConfigSetVariableStr(config, kConfigGroup, "plug_cutcomments", kItemCaption);
  IupConfigSetVariableStr(config, kConfigGroup, "plug_extedit", kSubmenuTitle);
  IupShow(w.dialog);
  IupFlush();

  // Fields that are not set below stay zero, among them any further editor slots.
  std::memset(&w.record, 0, sizeof w.record);
  w.record.HTABS = w.tabs;
  w.record.HCONFIG = config;
  w.record.HMENUANCHOR = IupGetChild(file_menu, 0);  // "Open": menu, submenu, menu bar
  std::strcpy(w.record.SZCONFIGGROUP, kConfigGroup);
  w.record.HEDITORS[0] = w.editors[0];
  w.record.HEDITORS[1] = w.editors[1];
  return w;
}

std::string editor_text(Ihandle* editor) {
  // The extra byte takes the zero that the control writes after the text; resizing to the returned
  // length drops it again.
  std::string text(static_cast<size_t>(IupGetInt(editor, "COUNT")) + 1, '\0');
  const auto n = IupScintillaSendMessage(editor, kGetText, text.size(),
                                         reinterpret_cast<intptr_t>(text.data()));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

void load_document(Ihandle* editor, const std::string& text) {
  IupSetAttribute(editor, "VALUE", "");
  // Appended by length, as VALUE would stop at the first zero byte.
  IupScintillaSendMessage(editor, kAppendText, text.size(),
                          reinterpret_cast<intptr_t>(text.data()));
  // Empties the undo history. It must follow the append, or loading would itself count as a step
  // to undo.
  IupSetAttribute(editor, "UNDO", "NO");
  IupSetAttribute(editor, "MARKERDELETEALL", "-1");
  IupSetAttribute(editor, "CARETPOS", "0");
  IupSetAttribute(editor, "FIRSTVISIBLELINE", "0");
  IupSetAttribute(editor, "ISCHANGES", nullptr);
  IupFlush();
}
