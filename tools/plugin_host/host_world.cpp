#include "host_world.h"

#include <cstring>

namespace {

Ihandle* add_entry(Ihandle* parent, const char* class_name, const char* title) {
  Ihandle* entry = standin::create(class_name);
  if (title != nullptr) standin::set(entry, "TITLE", title);
  standin::add(parent, entry);
  return entry;
}

// A menu bar entry opening a drop-down menu with `items`; answers the drop-down menu.
Ihandle* add_drop_down(Ihandle* menu_bar, const char* title,
                       std::initializer_list<const char*> items) {
  Ihandle* entry = add_entry(menu_bar, "submenu", title);
  Ihandle* menu = standin::create("menu");
  standin::add(entry, menu);
  // A null in `items` stands for a separator: add_entry then gets a null title and leaves TITLE
  // unset.
  for (const char* item : items) add_entry(menu, item != nullptr ? "item" : "separator", item);
  return menu;
}

std::string title_of(Ihandle* ih) { return standin::get(ih, "TITLE").value_or(""); }

void print_tree(Ihandle* ih, int depth, std::string& out) {
  for (Ihandle* child : standin::children(ih)) {
    const std::string cls = standin::class_of(child);
    if (cls == "menu") {  // a submenu's menu: its entries go one level deeper
      print_tree(child, depth, out);
      continue;
    }
    out.append(static_cast<size_t>(depth) * 2, ' ');
    out += cls == "separator" ? std::string("----") : title_of(child);
    if (cls == "submenu") out += " >";
    out += '\n';
    // The child passed on is the submenu, whose own child is the menu. That menu hands the depth
    // on unchanged, so "&File >" at depth 0 is followed by "  &Open" at depth 1.
    if (cls == "submenu") print_tree(child, depth + 1, out);
  }
}

}  // namespace

HostWorld make_host_world(const std::vector<std::string>& tab_texts) {
  HostWorld w;
  // On the heap, so that the record keeps its address when the HostWorld is moved.
  w.record = std::make_unique<THOSTGLOBALS>();
  std::memset(w.record.get(), 0, sizeof(THOSTGLOBALS));

  w.dialog = standin::create("dialog");
  w.menu_bar = standin::create("menu");
  w.file_menu = add_drop_down(w.menu_bar, "&File", {"&Open", "&Save", nullptr, "E&xit"});
  w.edit_menu = add_drop_down(w.menu_bar, "&Edit", {"&Undo", "&Redo", nullptr, "Cu&t",
                                                    "&Copy", "&Paste"});
  add_drop_down(w.menu_bar, "&Help", {"&About"});
  w.anchor = standin::children(w.file_menu).front();

  Ihandle* box = standin::create("vbox");
  standin::add(w.dialog, box);
  w.tabs = standin::create("tabs");
  standin::add(box, w.tabs);
  // Texts past kEditorSlots are ignored, and a tab has the same index in `editors` and in
  // HEDITORS.
  for (size_t i = 0; i < tab_texts.size() && i < static_cast<size_t>(kEditorSlots); ++i) {
    Ihandle* editor = standin::create_editor(tab_texts[i]);
    standin::add(w.tabs, editor);
    w.editors.push_back(editor);
    w.record->HEDITORS[i] = editor;
  }
  standin::set(w.tabs, "VALUEPOS", "0");
  standin::show(w.dialog, w.menu_bar);

  w.config = standin::create("config");
  // find_plugin_item compares titles with these same two constants, so an item hung under another
  // caption is not found.
  standin::set_config(w.config, kConfigGroup, "plug_cutcomments", kItemCaption);
  standin::set_config(w.config, kConfigGroup, "plug_extedit", kSubmenuTitle);

  w.record->HTABS = w.tabs;
  w.record->HCONFIG = w.config;
  w.record->HMENUANCHOR = w.anchor;
  // The name and its terminator take 9 bytes. A changed kConfigGroup must still fit the field, as
  // strcpy copies without a bound.
  std::strcpy(w.record->SZCONFIGGROUP, kConfigGroup);
  return w;
}

Ihandle* find_plugin_item(const HostWorld& world) {
  const std::vector<Ihandle*> entries = standin::children(world.menu_bar);
  if (entries.size() < 2) return nullptr;
  const std::vector<Ihandle*> drop_down = standin::children(entries[1]);
  if (drop_down.empty()) return nullptr;
  for (Ihandle* entry : standin::children(drop_down.front())) {
    if (standin::class_of(entry) != "submenu" || title_of(entry) != kSubmenuTitle) continue;
    const std::vector<Ihandle*> menus = standin::children(entry);
    if (menus.empty()) return nullptr;
    const std::vector<Ihandle*> items = standin::children(menus.front());
    // From the back, so that of two items with the same caption the later one is answered.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      if (title_of(*item) == kItemCaption) return *item;
    }
    // The first submenu with the right title decides; a second one of that title is not searched.
    return nullptr;
  }
  return nullptr;
}

std::string menu_tree(Ihandle* menu_bar) {
  std::string out;
  print_tree(menu_bar, 0, out);
  return out;
}
