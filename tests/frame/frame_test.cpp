// The frame as the host meets it: the built library, loaded with the dynamic loader into a
// headless host window made of the toolkit stand-in. First the entry procedure and where it
// hangs the item, then the command the item runs.
#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "host_world.h"
#include "command_cases.h"
#include "edit_way.h"
#include "loaded_plugin.h"
#include "place_cases.h"
#include "toolkit_standin.h"

namespace {

// One call as "Function NAME=value" (value "<null>" for a null one, none when not given).
std::string summary(const standin::Call& call) {
  std::string out = call.function;
  if (!call.name.empty()) out += " " + call.name;
  if (call.value) {
    out += "=" + *call.value;
  } else if (call.function == "IupSetAttribute") {
    out += "=<null>";
  }
  return out;
}

// Keeps the log's order, so a test that compares the whole list checks the sequence of toolkit
// calls as well as their content.
std::vector<std::string> calls_to(Ihandle* ih) {
  std::vector<std::string> out;
  for (const standin::Call& call : standin::calls()) {
    if (call.element == ih) out.push_back(summary(call));
  }
  return out;
}

// Counts what it takes to make, attach or map a menu element since the log was last cleared; zero
// shows that the entry procedure did not even begin to build something.
size_t element_calls() {
  return standin::count("IupItem") + standin::count("IupMenu") + standin::count("IupSubmenu") +
         standin::count("IupAppend") + standin::count("IupMap");
}

// A null title leaves TITLE unset, which the tests keep apart from an empty one.
Ihandle* add_entry(Ihandle* parent, const char* class_name, const char* title) {
  Ihandle* entry = standin::create(class_name);
  if (title != nullptr) standin::set(entry, "TITLE", title);
  standin::add(parent, entry);
  return entry;
}

// A submenu entry with its menu; answers the menu.
Ihandle* add_submenu(Ihandle* parent, const char* title) {
  Ihandle* menu = standin::create("menu");
  standin::add(add_entry(parent, "submenu", title), menu);
  return menu;
}

class Frame : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::reset();
    std::string error;
    plugin_ = load_fresh_plugin(error);
    // A fatal failure in SetUp() makes gtest skip the test body, so no test calls through a null
    // procedure pointer.
    ASSERT_TRUE(plugin_.ok()) << error;
  }
  void TearDown() override { standin::reset(); }

  // Builds the window with one editor per text, then clears the log so that set-up calls do not
  // count. It comes before init(), which hands over the record made here.
  void open(const std::vector<std::string>& tabs) {
    world_ = make_host_world(tabs);
    standin::clear_calls();
  }
  int64_t init() { return plugin_.init(world_.record.get(), nullptr, nullptr, nullptr); }
  // Hangs the item and answers it, with the log cleared.
  Ihandle* hang() {
    // EXPECT is used because gtest's ASSERT macros need a function that returns void; after a
    // failure here the caller goes on, possibly with a null item.
    EXPECT_EQ(init(), 1);
    Ihandle* item = find_plugin_item(world_);
    EXPECT_NE(item, nullptr);
    standin::clear_calls();
    return item;
  }
  Ihandle* editor(size_t tab) const { return world_.editors.at(tab); }

  LoadedPlugin plugin_;
  HostWorld world_;
};

// ===== INITPLUGINPROC =====================================================================

TEST_F(Frame, NullRecordAnswersZeroAndStoresNothing) {
  open({"a ' c\n", ""});
  EXPECT_EQ(plugin_.init(nullptr, nullptr, nullptr, nullptr), 0);
  plugin_.cut_comments();  // still no record: the command must not reach the toolkit
  EXPECT_EQ(plugin_.item_callback(nullptr), -2);
  EXPECT_TRUE(standin::calls().empty());
  EXPECT_EQ(standin::text(editor(0)), "a ' c\n");
}

TEST_F(Frame, AbsentSubmenuIsAddedHoldingOnlyTheItem) {
  open({"", ""});
  const std::vector<Ihandle*> before = standin::children(world_.edit_menu);
  ASSERT_EQ(init(), 1);
  const std::vector<Ihandle*> after = standin::children(world_.edit_menu);
  ASSERT_EQ(after.size(), before.size() + 1);
  Ihandle* submenu = after.back();
  EXPECT_EQ(standin::class_of(submenu), "submenu");
  EXPECT_EQ(standin::get(submenu, "TITLE"), kSubmenuTitle);
  // A submenu entry holds its menu as first child, and the items hang in that menu, so it takes
  // two steps down to reach them.
  const std::vector<Ihandle*> items = standin::children(standin::children(submenu).at(0));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(standin::get(items[0], "TITLE"), kItemCaption);
  EXPECT_TRUE(standin::is_mapped(submenu));
  EXPECT_TRUE(standin::is_mapped(items[0]));
  // The toolkit keeps the callback under its own type; it is the exported procedure.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(standin::callback(items[0], "ACTION")),
            reinterpret_cast<uintptr_t>(plugin_.item_callback));
}

TEST_F(Frame, PresentSubmenuTakesTheItemAtItsEnd) {
  open({"", ""});
  Ihandle* menu = add_submenu(world_.edit_menu, kSubmenuTitle);
  add_entry(menu, "item", "Other tool");
  const size_t entries = standin::children(world_.edit_menu).size();
  ASSERT_EQ(init(), 1);
  // The unchanged entry count shows that no second submenu was made; index 1 below shows that the
  // new item follows the existing one.
  EXPECT_EQ(standin::children(world_.edit_menu).size(), entries);
  const std::vector<Ihandle*> items = standin::children(menu);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(standin::get(items[1], "TITLE"), kItemCaption);
  EXPECT_TRUE(standin::is_mapped(items[1]));
}

TEST_F(Frame, FirstOfTwoMatchingSubmenusTakesTheItem) {
  open({"", ""});
  Ihandle* first = add_submenu(world_.edit_menu, kSubmenuTitle);
  Ihandle* second = add_submenu(world_.edit_menu, kSubmenuTitle);
  ASSERT_EQ(init(), 1);
  EXPECT_EQ(standin::children(first).size(), 1u);
  EXPECT_TRUE(standin::children(second).empty());
}

TEST_F(Frame, TitleMatchCountsLetterCase) {
  open({"", ""});
  Ihandle* other_case = add_submenu(world_.edit_menu, "extended editing");
  ASSERT_EQ(init(), 1);
  EXPECT_TRUE(standin::children(other_case).empty());
  EXPECT_NE(find_plugin_item(world_), nullptr);
}

TEST_F(Frame, WithoutSubmenuTitleTheFirstUntitledSubmenuTakesTheItem) {
  open({"", ""});
  // A menu bar whose second drop-down holds an untitled submenu, then an empty-titled one.
  Ihandle* bar = standin::create("menu");
  Ihandle* file = add_submenu(bar, "File");
  Ihandle* anchor = add_entry(file, "item", "Open");
  Ihandle* tools = add_submenu(bar, "Tools");
  add_entry(tools, "item", "Run");
  Ihandle* untitled = add_submenu(tools, nullptr);
  add_entry(untitled, "item", "Tool");
  Ihandle* empty_title = add_submenu(tools, "");
  Ihandle* dialog = standin::create("dialog");
  standin::show(dialog, bar);
  Ihandle* config = standin::create("config");
  // Sets the caption and leaves out the key "plug_extedit", so there is no submenu title to search
  // for.
  standin::set_config(config, kConfigGroup, "plug_cutcomments", kItemCaption);
  // The search starts from the anchor: from "Open" it goes up to this bar and then into the bar's
  // second entry, "Tools". The world's own edit menu plays no part.
  world_.record->HMENUANCHOR = anchor;
  world_.record->HCONFIG = config;

  ASSERT_EQ(init(), 1);
  const std::vector<Ihandle*> items = standin::children(untitled);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(standin::get(items[1], "TITLE"), kItemCaption);
  EXPECT_TRUE(standin::children(empty_title).empty());
}

TEST_F(Frame, WithoutCaptionTheItemHasNoTitle) {
  open({"", ""});
  Ihandle* config = standin::create("config");
  standin::set_config(config, kConfigGroup, "plug_extedit", kSubmenuTitle);
  world_.record->HCONFIG = config;
  ASSERT_EQ(init(), 1);
  Ihandle* submenu = standin::children(world_.edit_menu).back();
  const std::vector<Ihandle*> items = standin::children(standin::children(submenu).at(0));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(standin::get(items[0], "TITLE"), std::nullopt);
}

// A repeated call adds again: the second one finds the submenu the first one made, so the edit
// menu keeps its size while the submenu's menu ends up with two items.
TEST_F(Frame, SecondCallAddsSecondItemToTheSameSubmenu) {
  open({"", ""});
  ASSERT_EQ(init(), 1);
  const size_t entries = standin::children(world_.edit_menu).size();
  ASSERT_EQ(init(), 1);
  EXPECT_EQ(standin::children(world_.edit_menu).size(), entries);
  Ihandle* submenu = standin::children(world_.edit_menu).back();
  EXPECT_EQ(standin::children(standin::children(submenu).at(0)).size(), 2u);
}

// Menu bars the entry procedure refuses: it answers 0, changes no menu, makes no element,
// and has still stored the record, so the command works when called directly.
struct RefusedShape {
  const char* name;
  std::function<void(HostWorld&)> shape;
  // Makes gtest show the row's name in a failure; without it gtest would dump the struct's raw
  // bytes.
  friend void PrintTo(const RefusedShape& row, std::ostream* os) { *os << row.name; }
};

class RefusedMenu : public Frame, public ::testing::WithParamInterface<RefusedShape> {};

// The shape is applied before the log is cleared and the menus are recorded, so both checks see
// init()'s own effect. Where a shape builds another bar, menu_tree() still looks at the world's
// first one, and the zero from element_calls() is what covers the new bar.
TEST_P(RefusedMenu, AnswersZeroAndChangesNoMenu) {
  open({"a ' c\n", ""});
  GetParam().shape(world_);
  standin::clear_calls();
  const std::string menus = menu_tree(world_.menu_bar);
  EXPECT_EQ(init(), 0);
  EXPECT_EQ(menu_tree(world_.menu_bar), menus);
  EXPECT_EQ(element_calls(), 0u);
  // The command works through the record kept by the refused init(): "a ' c" loses its comment but
  // keeps the space before it and the line break.
  plugin_.cut_comments();
  EXPECT_EQ(standin::text(editor(0)), "a \n");
}

// A menu bar of its own, shown in a dialog of its own, with `entries` after "File".
Ihandle* other_menu_bar(HostWorld& w, const std::function<void(Ihandle*)>& entries) {
  // The anchor is moved into this bar's "File" menu, so the search starts here. The `entries`
  // function decides what follows "File", and an empty one leaves the bar without a second entry.
  Ihandle* bar = standin::create("menu");
  Ihandle* file = add_submenu(bar, "File");
  w.record->HMENUANCHOR = add_entry(file, "item", "Open");
  entries(bar);
  standin::show(standin::create("dialog"), bar);
  return bar;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RefusedMenu,
    ::testing::Values(
        // The anchor does not lead to a menu bar
        RefusedShape{"null_anchor", [](HostWorld& w) { w.record->HMENUANCHOR = nullptr; }},
        RefusedShape{"anchor_without_parent",
                     [](HostWorld& w) { w.record->HMENUANCHOR = standin::create("item"); }},
        RefusedShape{"anchor_two_levels_down",
                     [](HostWorld& w) {
                       // The anchor is here the bar's first entry itself; a usable anchor is an
                       // item inside that entry's menu.
                       w.record->HMENUANCHOR = standin::children(w.menu_bar).at(0);
                     }},
        // The menu bar has no drop-down to hang the item in
        RefusedShape{"no_second_entry",
                     [](HostWorld& w) { other_menu_bar(w, [](Ihandle*) {}); }},
        RefusedShape{"second_entry_opens_no_menu",
                     [](HostWorld& w) {
                       other_menu_bar(w, [](Ihandle* bar) { add_entry(bar, "item", "Quit"); });
                     }},
        RefusedShape{"second_entry_with_empty_submenu",
                     [](HostWorld& w) {
                       other_menu_bar(w,
                                      [](Ihandle* bar) { add_entry(bar, "submenu", "Edit"); });
                     }},
        // The entry titled like the submenu opens no menu
        RefusedShape{"matching_entry_is_an_item",
                     [](HostWorld& w) { add_entry(w.edit_menu, "item", kSubmenuTitle); }},
        RefusedShape{"no_submenu_title_and_a_separator_first",
                     [](HostWorld& w) {
                       // With a caption but no submenu title the search takes an untitled entry,
                       // and here the one it meets opens no menu.
                       Ihandle* config = standin::create("config");
                       standin::set_config(config, kConfigGroup, "plug_cutcomments", "Cut");
                       w.record->HCONFIG = config;
                     }}),
    CaseName());

// When the toolkit cannot make or place an element, nothing is hung and 1 would be a lie.
struct ToolkitFault {
  const char* name;
  bool standin::Faults::*fault;
  // True leaves just the item to be made and placed; false makes init() build the submenu as well.
  bool submenu_present;
  friend void PrintTo(const ToolkitFault& row, std::ostream* os) { *os << row.name; }
};

class FailingToolkit : public Frame, public ::testing::WithParamInterface<ToolkitFault> {};

TEST_P(FailingToolkit, AnswersZeroAndChangesNoMenu) {
  open({"", ""});
  if (GetParam().submenu_present) add_submenu(world_.edit_menu, kSubmenuTitle);
  const std::string menus = menu_tree(world_.menu_bar);
  standin::faults().*(GetParam().fault) = true;
  EXPECT_EQ(init(), 0);
  standin::faults() = standin::Faults{};
  EXPECT_EQ(menu_tree(world_.menu_bar), menus);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FailingToolkit,
    ::testing::Values(ToolkitFault{"create", &standin::Faults::create, false},
                      ToolkitFault{"create_into_present", &standin::Faults::create, true},
                      ToolkitFault{"append", &standin::Faults::append, false},
                      ToolkitFault{"append_into_present", &standin::Faults::append, true}),
    CaseName());

// ===== ITEM_CUT_COMMENTS_CALLBACK and CUTCOMMENTSPROC =====================================

class TooFewTabs : public Frame, public ::testing::WithParamInterface<int> {};

// With fewer than two tabs the command stops after the child count, so it reads neither "VALUEPOS"
// nor an editor. The item is chosen once through the toolkit and once by a direct call, hence two
// logged calls in total.
TEST_P(TooFewTabs, ChoosingTheItemChangesNothing) {
  std::vector<std::string> tabs(static_cast<size_t>(GetParam()), "a ' c\n");
  open(tabs);
  Ihandle* item = hang();
  EXPECT_EQ(standin::choose(item), IUP_DEFAULT);
  EXPECT_EQ(plugin_.item_callback(item), -2);  // all 64 bits, read as the binary interface says
  EXPECT_EQ(standin::calls().size(), 2u);  // the child count, asked once per choice
  EXPECT_EQ(standin::count("IupGetChildCount"), 2u);
  for (Ihandle* ed : world_.editors) EXPECT_EQ(standin::text(ed), "a ' c\n");
}

INSTANTIATE_TEST_SUITE_P(Tabs, TooFewTabs, ::testing::Values(0, 1));

// The calls to the editor for a selection of line 1: the place, the markers' probe, the text;
// then the way back in, which deletes the stretch or replaces the selection and selects the
// cleaned text again; the markers of the line stay either way.
TEST_F(Frame, SelectionAloneIsCleanedEitherWay) {
  const std::string text = "a = 1 ' one\nb = 2 ' two\nc = 3 ' three\n";
  const std::vector<std::string> reading = {
      "IupGetInt CARETPOS",         "IupGetInt FIRSTVISIBLELINE",
      "IupGetAttribute SELECTIONPOS", "IupGetAttribute SELECTION",
      "IupSetAttribute MARKERNEXT1=-1", "IupGetInt LASTMARKERFOUND",
      "IupGetAttribute SELECTEDTEXT",
      "IupGetInt COUNT",             "IupGetAttribute VALUE",  // the document around it
  };
  const struct {
    EditWay way;
    std::vector<std::string> writing;
  } ways[] = {
      {EditWay::deleting,
       {"IupSetAttribute UNDOACTION=BEGIN", "IupSetStrf DELETERANGE=18,5",
        "IupSetAttribute UNDOACTION=END"}},
      {EditWay::replacing,
       {"IupGetAttribute MARKERGET1", "IupSetAttribute MARKERNEXT2=-1",
        "IupGetInt LASTMARKERFOUND", "IupSetAttribute UNDOACTION=BEGIN",
        "IupSetAttribute SELECTEDTEXT=b = 2 \n",
        "IupSetAttribute UNDOACTION=END", "IupSetAttribute MARKERDELETE1=-1",
        "IupSetAttribute MARKERDELETE2=-1", "IupSetStrf MARKERADD1=4",
        "IupSetStrf SELECTIONPOS=12:19"}},
  };
  for (const auto& [way, writing] : ways) {
    SCOPED_TRACE(way_suffix(way));
    const ForcedWay forced(way);
    open({text, ""});
    Ihandle* item = hang();
    const size_t from = text.find("b = 2");
    const size_t to = text.find("c = 3");
    standin::select(editor(0), static_cast<long>(from), static_cast<long>(to));
    standin::add_marker(editor(0), 1, 4);
    EXPECT_EQ(standin::choose(item), IUP_DEFAULT);

    EXPECT_EQ(standin::text(editor(0)), "a = 1 ' one\nb = 2 \nc = 3 ' three\n");
    EXPECT_EQ(calls_to(world_.tabs),
              (std::vector<std::string>{"IupGetChildCount", "IupGetAttribute VALUEPOS"}));
    std::vector<std::string> expected = reading;
    expected.insert(expected.end(), writing.begin(), writing.end());
    expected.insert(expected.end(), {"IupSetStrf FIRSTVISIBLELINE=0", "IupSetAttribute ISCHANGES=YES"});
    EXPECT_EQ(calls_to(editor(0)), expected);
    EXPECT_EQ(standin::focus(), nullptr);
    const size_t cleaned_end = from + std::strlen("b = 2 \n");
    EXPECT_EQ(standin::selection(editor(0)), std::make_pair(from, cleaned_end));
    EXPECT_EQ(standin::caret(editor(0)), cleaned_end);
    EXPECT_EQ(standin::markers(editor(0), 1), 16u);
  }
}

// Before replacing, the marked lines the text covers are found one by one and read; after,
// what the control gathered on the new text's first and last lines is taken off and every
// marker goes where its line's code now stands.
TEST_F(Frame, ReplacementPutsTheMarkersOfItsLinesBack) {
  const ForcedWay way(EditWay::replacing);
  const std::string text = "a ' 0\nb\n' 2\nc ' 3\nd\n";
  open({text, ""});
  Ihandle* item = hang();
  standin::select(editor(0), 2, 17);  // from inside line 0 into line 4
  standin::add_marker(editor(0), 0, 0);
  standin::add_marker(editor(0), 2, 2);
  standin::add_marker(editor(0), 3, 3);
  standin::add_marker(editor(0), 3, 31);
  standin::add_marker(editor(0), 5, 5);  // after the selection: the control moves it
  standin::choose(item);
  ASSERT_EQ(standin::text(editor(0)), "a \nb\nc \nd\n");
  std::vector<std::string> marker_calls;
  for (const std::string& call : calls_to(editor(0))) {
    if (call.find("MARKER") != std::string::npos) marker_calls.push_back(call);
  }
  EXPECT_EQ(marker_calls, (std::vector<std::string>{
                              "IupSetAttribute MARKERNEXT0=-1",
                              "IupGetInt LASTMARKERFOUND",
                              "IupGetAttribute MARKERGET0",
                              "IupSetAttribute MARKERNEXT1=-1",
                              "IupGetInt LASTMARKERFOUND",
                              "IupGetAttribute MARKERGET2",
                              "IupSetAttribute MARKERNEXT3=-1",
                              "IupGetInt LASTMARKERFOUND",
                              "IupGetAttribute MARKERGET3",
                              "IupSetAttribute MARKERNEXT4=-1",
                              "IupGetInt LASTMARKERFOUND",
                              "IupSetAttribute MARKERDELETE0=-1",
                              "IupSetAttribute MARKERDELETE2=-1",
                              "IupSetStrf MARKERADD0=0",
                              "IupSetStrf MARKERADD1=2",
                              "IupSetStrf MARKERADD2=3",
                              "IupSetStrf MARKERADD2=31",
                          }));
  EXPECT_EQ(standin::markers(editor(0), 0), 1u);
  EXPECT_EQ(standin::markers(editor(0), 1), 4u);  // its line went: where it was
  EXPECT_EQ(standin::markers(editor(0), 2), 0x80000008u);
  EXPECT_EQ(standin::markers(editor(0), 3), 0u);
  EXPECT_EQ(standin::markers(editor(0), 4), 32u);
}

// Keeping markers is part of what replacing costs: where reading and putting them back would
// take longer than deleting the stretches, the command deletes them and reads no more.
TEST_F(Frame, MarkersThatCostMoreThanDeletingMakeTheCommandDelete) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "x = " + std::to_string(i) + " ' c\n";
  open({text, ""});
  Ihandle* item = hang();
  for (long line = 0; line < 50; ++line) standin::add_marker(editor(0), line, 1);
  standin::choose(item);
  size_t reads = 0;
  size_t deletions = 0;
  for (const std::string& call : calls_to(editor(0))) {
    reads += call.rfind("IupGetAttribute MARKERGET", 0) == 0 ? 1 : 0;
    deletions += call.rfind("IupSetStrf DELETERANGE", 0) == 0 ? 1 : 0;
  }
  EXPECT_GT(reads, 0u);
  EXPECT_LT(reads, 50u);
  EXPECT_EQ(deletions, 50u);
  for (long line = 0; line < 50; ++line) EXPECT_EQ(standin::markers(editor(0), line), 2u);
}

// Replacing works out only the marked lines' new places, from where the text's lines started;
// with a marker on every line, each lands where deleting the stretches moves it, wherever the
// line ends are (CR, LF, CRLF, a CR and an LF that a removal joins or parts, lines inside
// and after block comments, an unended last line), whole and in a selection.
TEST_F(Frame, ReplacingPutsEveryLinesMarkersWhereDeletingMovesThem) {
  std::string long_mix;
  for (int i = 0; i < 90; ++i) {  // past 64 lines and bytes several times over
    static const char* const kLines[] = {"x = 1 ' c\n", "\r\n", "' whole\r", "/' a\nb '/ y\n",
                                         "z\r' c\n", "a /' q\r'/\nb\n", "\n"};
    long_mix += kLines[(i * 5 + i / 7) % 7];
  }
  struct Row {
    std::string text;
    long from;  // the selection, or 0:0 for the whole text
    long to;
  };
  const std::vector<Row> rows = {
      {"a ' c\r\nb\r\n' d\r\nc\r\n", 0, 0},
      {"x /' one\rtwo\r'/ y\rz\r", 0, 0},
      {"a\r' c\nb\n", 0, 0},
      {"/' a\n'/\n/' b\r\n'/ c", 0, 0},
      {"l0\n' x\n' y\n\n' z", 0, 0},
      {"a /' x\r'/\nb\r' e\r", 0, 0},
      {long_mix, 0, 0},
      {long_mix, 7, static_cast<long>(long_mix.size()) - 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.text) + " " + std::to_string(row.from));
    std::vector<std::vector<uint32_t>> marks;
    for (const EditWay way : {EditWay::deleting, EditWay::replacing}) {
      const ForcedWay forced(way);
      standin::reset();
      open({row.text, ""});
      Ihandle* item = hang();
      const int lines = IupGetInt(editor(0), "LINECOUNT");
      for (int line = 0; line < lines; ++line) standin::add_marker(editor(0), line, line % 32);
      if (row.to > row.from) standin::select(editor(0), row.from, row.to);
      standin::choose(item);
      marks.emplace_back();
      for (int line = 0; line < IupGetInt(editor(0), "LINECOUNT"); ++line) {
        marks.back().push_back(standin::markers(editor(0), line));
      }
    }
    EXPECT_EQ(marks[1], marks[0]);
  }
}

TEST_F(Frame, WithoutSelectionTheWholeDocumentIsReplaced) {
  const std::string text = "x = 1 ' c\ny = \"it's\"\n";
  open({text, ""});
  Ihandle* item = hang();
  standin::choose(item);
  EXPECT_EQ(standin::text(editor(0)), "x = 1 \ny = \"it's\"\n");
  EXPECT_EQ(calls_to(editor(0)),
            (std::vector<std::string>{
                "IupGetInt CARETPOS",
                "IupGetInt FIRSTVISIBLELINE",
                "IupGetAttribute SELECTIONPOS",
                "IupGetAttribute SELECTION",
                "IupSetAttribute MARKERNEXT0=-1",
                "IupGetInt LASTMARKERFOUND",
                "IupGetAttribute SELECTEDTEXT",
                "IupSetFocus",
                "IupGetInt COUNT",
                "IupSetStrf SELECTIONPOS=0:" + std::to_string(text.size()),
                "IupGetAttribute SELECTEDTEXT",
                "IupSetAttribute UNDOACTION=BEGIN",
                "IupSetAttribute SELECTEDTEXT=x = 1 \ny = \"it's\"\n",
                "IupSetAttribute UNDOACTION=END",
                "IupSetStrf CARETPOS=0",
                "IupSetStrf FIRSTVISIBLELINE=0",
                "IupSetAttribute ISCHANGES=YES",
            }));
  EXPECT_EQ(standin::focus(), editor(0));
}

TEST_F(Frame, EmptyDocumentGetsFocusAndEmptySelectionOnly) {
  open({"", "other"});
  Ihandle* item = hang();
  standin::choose(item);
  EXPECT_EQ(calls_to(editor(0)), (std::vector<std::string>{
                                     "IupGetInt CARETPOS",
                                     "IupGetInt FIRSTVISIBLELINE",
                                     "IupGetAttribute SELECTIONPOS",
                                     "IupGetAttribute SELECTION",
                                     "IupSetAttribute MARKERNEXT0=-1",
                                     "IupGetInt LASTMARKERFOUND",
                                     "IupGetAttribute SELECTEDTEXT",
                                     "IupSetFocus",
                                     "IupGetInt COUNT",
                                     "IupSetStrf SELECTIONPOS=0:0",
                                     "IupGetAttribute SELECTEDTEXT",
                                 }));
  EXPECT_EQ(standin::undo_steps(editor(0)), 0u);
  EXPECT_EQ(standin::get(editor(0), "ISCHANGES"), std::nullopt);
  EXPECT_EQ(standin::text(editor(1)), "other");
}

// What one choice leaves in the editor, and that one undo brings the text back; when
// nothing goes, the text is not touched and no undo step is added. Both ways.
class Command : public Frame, public ::testing::WithParamInterface<Run<CommandCase>> {};

TEST_P(Command, ReplacesAsOneUndoStepAndMarksTheDocument) {
  const auto& [c, way] = GetParam();
  const ForcedWay forced(way);
  open({c.text, ""});
  Ihandle* item = hang();
  if (c.selection) standin::select(editor(0), c.selection->first, c.selection->second);
  standin::choose(item);

  const std::string expected =
      way == EditWay::replacing ? c.expected_replaced.value_or(c.expected) : c.expected;
  EXPECT_EQ(standin::text(editor(0)), expected);
  EXPECT_EQ(standin::get(editor(0), "ISCHANGES"), "YES");
  if (c.expected == c.text) {
    EXPECT_EQ(standin::undo_steps(editor(0)), 0u);
    for (const standin::Call& call : standin::calls()) {
      const bool writes_text = call.name == "UNDOACTION" || call.name == "DELETERANGE" ||
                               (call.name == "SELECTEDTEXT" && call.function != "IupGetAttribute");
      EXPECT_FALSE(writes_text) << summary(call);
    }
    return;
  }
  EXPECT_EQ(standin::undo_steps(editor(0)), 1u);
  for (const standin::Call& call : standin::calls()) {
    if (call.name == "SELECTEDTEXT" && call.function == "IupSetAttribute") {
      EXPECT_TRUE(call.value.has_value()) << "the selection was written with a null value";
    }
  }
  ASSERT_TRUE(standin::undo(editor(0)));
  EXPECT_EQ(standin::text(editor(0)), c.text);  // zero bytes too: the control kept them
  EXPECT_EQ(standin::text(editor(1)), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, Command, ::testing::ValuesIn(both_ways(command_cases())),
                         run_name<CommandCase>);

// A long document, walked in pieces, whose comments must stay whole at its start, in its
// middle and at its end: the engine's result is made again only from where the check first
// put something back, and must come out the same as made anew. Both ways.
TEST_F(Frame, LongDocumentKeepsTheCommentsThatMustStayEitherWay) {
  std::string text;
  std::string expected;
  for (int i = 0; i < 150000; ++i) {
    if (i == 3 || i == 70000 || i == 149999) {
      text += "/' a /' b '/ c '/\n";
      expected += "/' a /' b '/ c '/\n";
      continue;
    }
    text += "x = " + std::to_string(i) + " ' c\n/' block '/\n";
    expected += "x = " + std::to_string(i) + " \n\n";
  }
  ASSERT_GT(text.size(), size_t{2} << 20);
  for (const EditWay way : {EditWay::deleting, EditWay::replacing}) {
    const ForcedWay forced(way);
    open({text, ""});
    standin::choose(hang());
    EXPECT_TRUE(standin::text(editor(0)) == expected) << way_suffix(way);
    EXPECT_EQ(standin::undo_steps(editor(0)), 1u);
    standin::reset();
  }
}

// ===== Where the user ends up ===========================================================

class Place : public Frame, public ::testing::WithParamInterface<Run<PlaceCase>> {};

TEST_P(Place, CaretViewMarkersAndSelectionStayWithTheirCode) {
  const auto& [c, way] = GetParam();
  const ForcedWay forced(way);
  open({c.text, ""});
  Ihandle* item = hang();
  Ihandle* ed = editor(0);
  standin::select(ed, c.anchor, c.caret);
  for (size_t i = 0; i < c.marker_lines.size(); ++i) {
    standin::add_marker(ed, c.marker_lines[i], static_cast<int>(i));
  }
  standin::scroll_to(ed, c.top);
  standin::choose(item);

  ASSERT_EQ(standin::text(ed), c.expected);
  EXPECT_EQ(standin::undo_steps(ed), 1u);
  EXPECT_EQ(standin::caret(ed), static_cast<size_t>(c.expected_caret));
  if (c.expected_anchor == c.expected_caret) {
    EXPECT_EQ(standin::selection(ed), std::nullopt);
  } else {
    EXPECT_EQ(standin::selection(ed),
              std::make_pair(static_cast<size_t>(std::min(c.expected_anchor, c.expected_caret)),
                             static_cast<size_t>(std::max(c.expected_anchor, c.expected_caret))));
  }
  EXPECT_EQ(standin::first_visible_line(ed), static_cast<size_t>(c.expected_top));
  const int lines = IupGetInt(ed, "LINECOUNT");
  for (size_t i = 0; i < c.expected_marker_lines.size(); ++i) {
    EXPECT_EQ(standin::markers(ed, c.expected_marker_lines[i]) & (1u << i), 1u << i)
        << "marker " << i;
    int holding = 0;
    for (int line = 0; line < lines; ++line) holding += (standin::markers(ed, line) >> i) & 1;
    EXPECT_EQ(holding, 1) << "marker " << i << " on more lines than one";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Place, ::testing::ValuesIn(both_ways(place_cases())),
                         run_name<PlaceCase>);

// Which way the text goes in: deleting while the real control is estimated to do that sooner
// than one replacement (a few stretches in a long text, none far along a long line).
struct WayCase {
  const char* name;
  std::string text;
  bool deletes;
  friend void PrintTo(const WayCase& row, std::ostream* os) { *os << row.name; }
};

class Way : public Frame, public ::testing::WithParamInterface<WayCase> {};

TEST_P(Way, DeletesWhileThatIsCheap) {
  open({GetParam().text, ""});
  standin::choose(hang());
  // Counts both ways of writing the text, so that the test can tell that just one was used: some
  // deletions and no replacement, or one replacement and no deletion. Reads of SELECTEDTEXT do not
  // count.
  size_t deletions = 0;
  size_t replacements = 0;
  for (const standin::Call& call : standin::calls()) {
    deletions += call.name == "DELETERANGE" ? 1 : 0;
    replacements += call.name == "SELECTEDTEXT" && call.function == "IupSetAttribute" ? 1 : 0;
  }
  EXPECT_EQ(replacements, GetParam().deletes ? 0u : 1u);
  EXPECT_EQ(deletions > 0, GetParam().deletes);
  EXPECT_EQ(standin::undo_steps(editor(0)), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Way,
    ::testing::Values(WayCase{"a_program", code_with_comment_lines(300), false},
                      WayCase{"a_long_program_with_two_comments",
                              "a ' c\n" + code_lines(100000) + "' d\n", true},
                      WayCase{"many_tiny_comments", many_tiny_comments(false), false},
                      WayCase{"a_comment_far_along_a_long_line",
                              std::string(6 << 20, 'x') + "' c", false},
                      WayCase{"a_comment_before_a_long_line", "a ' c\n" + std::string(6 << 20, 'x'),
                              true}),
    CaseName());

// Deleting pays off while it stays cheap; many tiny comments make the command replace the
// text whole, and a selection then still covers the cleaned stretch, caret on the same end.
TEST_F(Frame, ReplacedSelectionIsSelectedAgain) {
  const std::string text = "a = 1\nx = 12345' c1\nb = 2 ' c2\n" + many_tiny_comments(false);
  open({text, ""});
  Ihandle* item = hang();
  standin::select(editor(0), static_cast<long>(text.size()), 15);
  standin::choose(item);
  const std::string cleaned = "\nb = 2 \n" + many_tiny_comments(true);
  EXPECT_EQ(standin::text(editor(0)), "a = 1\nx = 12345" + cleaned);
  for (const std::string& call : calls_to(editor(0))) {
    EXPECT_EQ(call.find("DELETERANGE"), std::string::npos);
  }
  EXPECT_EQ(standin::selection(editor(0)), std::make_pair(size_t{15}, 15 + cleaned.size()));
  EXPECT_EQ(standin::caret(editor(0)), 15u);
  EXPECT_EQ(standin::undo_steps(editor(0)), 1u);
  ASSERT_TRUE(standin::undo(editor(0)));
  EXPECT_EQ(standin::text(editor(0)), text);
}

// ===== The tab position ===================================================================

// "VALUEPOS" read as a decimal number, rounded to the nearest slot with halves to even; a
// text that names no slot 0 to 100 leaves every editor alone.
struct TabCase {
  const char* name;
  std::optional<std::string> value_pos;  // none: the attribute is not set
  int slot;                              // -1: no editor is touched
  friend void PrintTo(const TabCase& row, std::ostream* os) { *os << row.name; }
};

// A window with an editor in every slot, each holding the same text.
class AllSlots : public Frame {
 protected:
  void open_all_slots() {
    // The same text in each slot lets changed() find the edited one by comparison alone: an edited
    // "x ' c" becomes "x ".
    open(std::vector<std::string>(kEditorSlots, "x ' c\n"));
    item_ = hang();
  }
  // The slots whose document changed.
  std::vector<int> changed() const {
    std::vector<int> out;
    for (size_t i = 0; i < world_.editors.size(); ++i) {
      if (standin::text(world_.editors[i]) != "x ' c\n") out.push_back(static_cast<int>(i));
    }
    return out;
  }
  Ihandle* item_ = nullptr;
};

class TabPosition : public AllSlots, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabPosition, PicksTheEditorOfTheRoundedSlot) {
  open_all_slots();
  Ihandle* tabs = world_.tabs;
  if (GetParam().value_pos) {
    standin::set(tabs, "VALUEPOS", *GetParam().value_pos);
  } else {
    // A null value removes the attribute. This goes through the toolkit function, which is logged,
    // so the log is cleared again; standin::set() leaves no entry.
    IupSetAttribute(tabs, "VALUEPOS", nullptr);
    standin::clear_calls();
  }
  standin::choose(item_);
  if (GetParam().slot < 0) {
    EXPECT_TRUE(changed().empty());
    EXPECT_EQ(standin::count("IupGetAttribute"), 1u);  // "VALUEPOS" only
  } else {
    EXPECT_EQ(changed(), std::vector<int>{GetParam().slot});
  }
}

// Rounding comes before the range check: 100.5 goes to the even 100 and is a slot, 100.6 goes to
// 101 and is not. Likewise -0.5 becomes 0, while -0.6 becomes -1. A missing and an empty value
// both count as 0, but text that is not wholly a number names no slot.
INSTANTIATE_TEST_SUITE_P(
    Rounding, TabPosition,
    ::testing::Values(
        // Whole numbers
        TabCase{"zero", "0", 0}, TabCase{"one", "1", 1}, TabCase{"last", "100", 100},
        TabCase{"null", std::nullopt, 0}, TabCase{"empty", "", 0},
        // Halves go to the even neighbour
        TabCase{"half", "0.5", 0}, TabCase{"one_and_half", "1.5", 2},
        TabCase{"two_and_half", "2.5", 2}, TabCase{"three_and_half", "3.5", 4},
        TabCase{"minus_half", "-0.5", 0}, TabCase{"last_and_half", "100.5", 100},
        // Anything else to the nearest
        TabCase{"below_half", "0.4999", 0}, TabCase{"above_half", "0.5001", 1},
        TabCase{"exponent", "2.5e1", 25},
        // No slot
        TabCase{"past_last", "101", -1}, TabCase{"rounds_past_last", "100.6", -1},
        TabCase{"negative", "-1", -1}, TabCase{"rounds_negative", "-0.6", -1},
        TabCase{"not_a_number", "abc", -1}, TabCase{"trailing_junk", "1x", -1},
        TabCase{"nan", "nan", -1}, TabCase{"infinite", "inf", -1},
        TabCase{"huge", "1e300", -1}),
    CaseName());

// The host may run with another rounding mode; halves still go to the even neighbour.
TEST_F(AllSlots, RoundingIgnoresTheHostsRoundingMode) {
  open_all_slots();
  const int mode = std::fegetround();
  // Each pair would go wrong if the mode were obeyed: rounding 2.5 up gives 3 instead of 2, and
  // rounding 3.5 down gives 3 instead of 4.
  const std::pair<int, const char*> modes[] = {{FE_UPWARD, "2.5"}, {FE_DOWNWARD, "3.5"}};
  for (const auto& [rounding, value] : modes) {
    standin::set(world_.tabs, "VALUEPOS", value);
    std::fesetround(rounding);
    standin::choose(item_);
    std::fesetround(mode);
  }
  EXPECT_EQ(changed(), (std::vector<int>{2, 4}));
}

TEST_F(Frame, EmptyEditorSlotIsLeftAlone) {
  open({"a ' c\n", "b ' c\n", "c ' c\n"});
  Ihandle* item = hang();
  // The tab exists and is selected, but its slot in the record is null, so the command stops after
  // two toolkit calls and leaves the neighbours as they were.
  world_.record->HEDITORS[1] = nullptr;
  standin::set(world_.tabs, "VALUEPOS", "1");
  EXPECT_EQ(standin::choose(item), IUP_DEFAULT);
  EXPECT_EQ(standin::calls().size(), 2u);  // the child count and "VALUEPOS"
  EXPECT_EQ(standin::text(editor(0)), "a ' c\n");
  EXPECT_EQ(standin::text(editor(2)), "c ' c\n");
}

// Relies on the fresh copy from SetUp(): no record has been stored yet. Both ways in return
// without a toolkit call, and the callback still answers its usual -2.
TEST_F(Frame, CommandBeforeEntryProcedureDoesNothing) {
  open({"a ' c\n", ""});
  plugin_.cut_comments();
  EXPECT_EQ(plugin_.item_callback(nullptr), -2);
  EXPECT_TRUE(standin::calls().empty());
  EXPECT_EQ(standin::text(editor(0)), "a ' c\n");
}

}  // namespace
