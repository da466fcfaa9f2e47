// The plug-in's entry: keeps the host record and hangs the cut-comments item into the
// submenu that the host's configuration names.
#include <string>

#include "frame.h"

THOSTGLOBALS* TGLOBALVARIABLESDLL = nullptr;

namespace {

constexpr const char* kCaptionKey = "plug_cutcomments";
constexpr const char* kSubmenuKey = "plug_extedit";

// The toolkit keeps callbacks as int (*)(Ihandle*); ours answers 64 bits, of which the
// toolkit reads the low 32 (-2 either way on x86-64). void (*)() is the one type a function
// pointer may pass through without a cast-function-type warning.
Icallback as_toolkit_callback(int64_t (*callback)(Ihandle*)) {
  return reinterpret_cast<Icallback>(reinterpret_cast<void (*)()>(callback));
}

const char* config_text(const THOSTGLOBALS& host, const char* key) {
  return IupConfigGetVariableStr(host.HCONFIG, host.SZCONFIGGROUP, key);
}

// The first entry of `menu` whose title has exactly the bytes of `title` (a missing title
// reads as empty), or null.
Ihandle* find_entry(Ihandle* menu, const std::string& title) {
  for (int position = 0;; ++position) {
    Ihandle* entry = IupGetChild(menu, position);
    if (entry == nullptr) return nullptr;
    const char* entry_title = IupGetAttribute(entry, "TITLE");  // gone after the next call
    if (title == (entry_title != nullptr ? entry_title : "")) return entry;
  }
}

// Every lookup comes before the first element is made, so a menu bar that does not have the
// expected shape is left exactly as it was.
int64_t hang_item(const THOSTGLOBALS& host) {
  Ihandle* menu_bar = IupGetParent(IupGetParent(IupGetParent(host.HMENUANCHOR)));
  if (menu_bar == nullptr) return 0;
  Ihandle* drop_down = IupGetChild(IupGetChild(menu_bar, 1), 0);
  if (drop_down == nullptr) return 0;  // no second entry, or it opens no menu
  const char* configured = config_text(host, kSubmenuKey);
  const std::string submenu_title = configured != nullptr ? configured : "";  // kept over calls
  Ihandle* submenu = find_entry(drop_down, submenu_title);
  Ihandle* submenu_menu = nullptr;
  if (submenu != nullptr) {
    submenu_menu = IupGetChild(submenu, 0);
    if (submenu_menu == nullptr) return 0;  // a plain item of that title opens nothing
  }

  Ihandle* item = IupItem(config_text(host, kCaptionKey), nullptr);
  if (item == nullptr) return 0;
  IupSetCallback(item, "ACTION", as_toolkit_callback(ITEM_CUT_COMMENTS_CALLBACK));
  if (submenu_menu != nullptr) {
    if (IupAppend(submenu_menu, item) == nullptr) return 0;
  } else {
    Ihandle* menu = IupMenu(item, nullptr);
    if (menu == nullptr) return 0;
    submenu = IupSubmenu(config_text(host, kSubmenuKey), menu);
    if (submenu == nullptr || IupAppend(drop_down, submenu) == nullptr) return 0;
    IupMap(submenu);
  }
  IupMap(item);
  return 1;
}

}  // namespace

int64_t INITPLUGINPROC(void* host, void*, void*, void*) {
  if (host == nullptr) return 0;
  TGLOBALVARIABLESDLL = static_cast<THOSTGLOBALS*>(host);
  try {
    return hang_item(*TGLOBALVARIABLESDLL);
  } catch (...) {  // copying the submenu title can run out of memory; the host gets 0
    return 0;
  }
}
