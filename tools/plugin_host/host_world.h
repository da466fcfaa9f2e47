#pragma once
// A host's window as the headless host builds it, from the toolkit stand-in: a dialog with a
// menu bar (File, Edit, Help), a tabs control with one editor per tab, the configuration
// object with the plug-in's captions, and the host record that points at all of them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/plug_cut_comments/host_record.h"
#include "toolkit_standin.h"

inline constexpr const char* kConfigGroup = "Captions";
inline constexpr const char* kItemCaption = "Cut comments";
inline constexpr const char* kSubmenuTitle = "Extended editing";

struct HostWorld {
  std::unique_ptr<THOSTGLOBALS> record;  // zeroed apart from the fields the plug-in reads
  Ihandle* dialog = nullptr;
  Ihandle* menu_bar = nullptr;
  Ihandle* file_menu = nullptr;  // the drop-down menu of the first entry
  Ihandle* edit_menu = nullptr;  // the drop-down menu of the second entry
  Ihandle* anchor = nullptr;     // "Open" in the file menu
  Ihandle* tabs = nullptr;
  Ihandle* config = nullptr;
  std::vector<Ihandle*> editors;  // one per tab, in the record's slots from 0
};

// `tab_texts` holds one document per tab (at most kEditorSlots); the first tab is current.
HostWorld make_host_world(const std::vector<std::string>& tab_texts);

// The plug-in's item where the plug-in hangs it: the last entry titled kItemCaption in the
// submenu titled kSubmenuTitle of the menu bar's second entry; null when there is none.
Ihandle* find_plugin_item(const HostWorld& world);

// The menu bar as an indented tree, one entry a line.
std::string menu_tree(Ihandle* menu_bar);
