// The plug-in in the real toolkit: the host's window shown under an X server, the built
// library loaded as the host loads it, the item chosen as the toolkit chooses it. The same
// tables as the stand-in's tests run here, so the stand-in is held to the real control.
// With --measure it prints the command's time against the editor's own replacement instead.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "case_name.h"
#include "language/keep_whole.h"
#include "command_cases.h"
#include "control_cases.h"
#include "edit_way.h"
#include "place_cases.h"
#include "plugins/plug_cut_comments/edit_plan.h"
#include "plugins/plug_cut_comments/engine/engine.h"
#include "real_toolkit.h"
#include "shapes.h"

namespace {

// Set once in main before the first test runs. The tests share this one window and its editors, so
// a test that needs a known text loads its own document first.
RealWindow* window = nullptr;
// Address of the exported callback as dlsym gives it, kept so that the item's ACTION can be
// compared with it.
int64_t (*item_callback)(Ihandle*) = nullptr;

Ihandle* editor() { return window->editors[0]; }

// An attribute that answers null becomes the text "<null>", so absent values can be compared and
// printed like the others.
std::string get(const char* name) {
  const char* value = IupGetAttribute(editor(), name);
  return value != nullptr ? value : "<null>";
}

// The plug-in's item where it hangs: the last entry of Edit, a submenu opening its menu.
Ihandle* plugin_item() {
  // The path goes by position, not by title: last child of Edit, then that submenu's only child,
  // its menu, then the first entry. It holds only once the plug-in has hung its item.
  Ihandle* submenu = IupGetChild(window->edit_menu, IupGetChildCount(window->edit_menu) - 1);
  return IupGetChild(IupGetChild(submenu, 0), 0);
}

// As the toolkit does when the user chooses the item.
void choose() {
  Ihandle* item = plugin_item();
  Icallback action = IupGetCallback(item, "ACTION");
  // ASSERT_NE leaves this helper only, not the test that called it; the caller goes on with the
  // failure already recorded.
  ASSERT_NE(action, nullptr);
  action(item);
  IupFlush();
}

TEST(RealToolkit, ItemHangsAtTheEndOfTheConfiguredSubmenuOfEdit) {
  const int entries = IupGetChildCount(window->edit_menu);
  ASSERT_EQ(entries, 7);  // six items and separators of the host, then the plug-in's submenu
  Ihandle* submenu = IupGetChild(window->edit_menu, entries - 1);
  EXPECT_STREQ(IupGetAttribute(submenu, "TITLE"), kSubmenuTitle);
  Ihandle* item = plugin_item();
  EXPECT_EQ(IupGetChildCount(IupGetChild(submenu, 0)), 1);
  EXPECT_STREQ(IupGetAttribute(item, "TITLE"), kItemCaption);
  // WID answers the native handle, which exists only after the toolkit has mapped the element, so
  // this tells an item really in the shown menu from one merely linked into the tree.
  EXPECT_NE(IupGetAttribute(item, "WID"), nullptr) << "the item has no native widget";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(IupGetCallback(item, "ACTION")),
            reinterpret_cast<uintptr_t>(item_callback));
}

class Control : public ::testing::TestWithParam<ControlCase> {};

TEST_P(Control, ReadsAsTheStandInAssumes) {
  load_document(editor(), GetParam().text);
  // The writes go in the order of the table, since a later one may build on an earlier one, such
  // as a selection and the text put in its place.
  for (const auto& [name, value] : GetParam().writes) IupSetAttribute(editor(), name, value);
  IupFlush();
  for (const auto& [name, expected] : GetParam().reads) {
    // A null expected value means that the attribute must be absent, which get() spells "<null>".
    EXPECT_EQ(get(name), expected != nullptr ? expected : "<null>") << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Control, ::testing::ValuesIn(control_cases()), CaseName());

class Command : public ::testing::TestWithParam<Run<CommandCase>> {};

TEST_P(Command, CleansAsOneUndoStepAndMarksTheDocument) {
  const auto& [c, way] = GetParam();
  const ForcedWay forced(way);
  load_document(editor(), c.text);
  load_document(window->editors[1], "other ' tab\n");
  if (c.selection) {
    IupSetStrf(editor(), "SELECTIONPOS", "%ld:%ld", c.selection->first, c.selection->second);
  }
  choose();
  EXPECT_EQ(editor_text(editor()),
            way == EditWay::replacing ? c.expected_replaced.value_or(c.expected) : c.expected);
  EXPECT_EQ(get("ISCHANGES"), "YES");
  EXPECT_EQ(editor_text(window->editors[1]), "other ' tab\n");
  if (c.expected == c.text) {
    EXPECT_EQ(get("UNDO"), "NO") << "an undo step for a text that did not change";
    return;
  }
  ASSERT_EQ(get("UNDO"), "YES");
  IupSetAttribute(editor(), "UNDO", "YES");
  EXPECT_EQ(editor_text(editor()), c.text);
  EXPECT_EQ(get("UNDO"), "NO") << "more than one undo step";
}

INSTANTIATE_TEST_SUITE_P(Cases, Command, ::testing::ValuesIn(both_ways(command_cases())),
                         run_name<CommandCase>);

// Line `line`'s markers, as the control reads them out (a mask with marker 31 passes INT_MAX).
uint32_t markers_on(long line) {
  return static_cast<uint32_t>(
      std::strtoul(get(("MARKERGET" + std::to_string(line)).c_str()).c_str(), nullptr, 10));
}

// How many lines hold marker `marker`.
int lines_holding(int marker) {
  int holding = 0;
  for (int line = -1;;) {
    IupSetStrf(editor(), ("MARKERNEXT" + std::to_string(line + 1)).c_str(), "%u", 1u << marker);
    line = IupGetInt(editor(), "LASTMARKERFOUND");
    if (line < 0) return holding;
    ++holding;
  }
}

class Place : public ::testing::TestWithParam<Run<PlaceCase>> {};

TEST_P(Place, CaretViewMarkersAndSelectionStayWithTheirCode) {
  const auto& [c, way] = GetParam();
  const ForcedWay forced(way);
  load_document(editor(), c.text);
  IupSetStrf(editor(), "SELECTIONPOS", "%ld:%ld", c.anchor, c.caret);
  if (c.anchor == c.caret) IupSetStrf(editor(), "CARETPOS", "%ld", c.caret);
  for (size_t i = 0; i < c.marker_lines.size(); ++i) {
    IupSetStrf(editor(), ("MARKERADD" + std::to_string(c.marker_lines[i])).c_str(), "%zu", i);
  }
  IupSetStrf(editor(), "FIRSTVISIBLELINE", "%ld", c.top);
  IupFlush();
  ASSERT_EQ(get("FIRSTVISIBLELINE"), std::to_string(c.top)) << "the window shows too many lines";
  choose();

  ASSERT_EQ(editor_text(editor()), c.expected);
  EXPECT_EQ(get("CARETPOS"), std::to_string(c.expected_caret));
  const long from = std::min(c.expected_anchor, c.expected_caret);
  const long to = std::max(c.expected_anchor, c.expected_caret);
  EXPECT_EQ(get("SELECTIONPOS"),
            from == to ? "<null>" : std::to_string(from) + ":" + std::to_string(to));
  EXPECT_EQ(get("FIRSTVISIBLELINE"), std::to_string(c.expected_top));
  for (size_t i = 0; i < c.expected_marker_lines.size(); ++i) {
    EXPECT_EQ(markers_on(c.expected_marker_lines[i]) & (1u << i), 1u << i) << "marker " << i;
    EXPECT_EQ(lines_holding(static_cast<int>(i)), 1) << "marker " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Place, ::testing::ValuesIn(both_ways(place_cases())),
                         run_name<PlaceCase>);

TEST(RealToolkit, ReplacedSelectionIsSelectedAgain) {
  const std::string text = "a = 1\nx = 12345' c1\nb = 2 ' c2\n" + many_tiny_comments(false);
  load_document(editor(), text);
  // A backwards selection from the end of the text to byte 15, the apostrophe before c1: "a = 1"
  // and its line feed take bytes 0 to 5, "x = 12345" takes 6 to 14.
  IupSetStrf(editor(), "SELECTIONPOS", "%zu:%d", text.size(), 15);
  choose();
  const std::string cleaned = "\nb = 2 \n" + many_tiny_comments(true);
  EXPECT_EQ(editor_text(editor()), "a = 1\nx = 12345" + cleaned);
  // The caret's end stays at 15, since nothing before it was removed. The anchor moves from the
  // end of the old text to the end of the new one, 15 plus the length of what follows.
  EXPECT_EQ(get("SELECTIONPOS"), "15:" + std::to_string(15 + cleaned.size()));
  EXPECT_EQ(get("CARETPOS"), "15");
  IupSetAttribute(editor(), "UNDO", "YES");
  EXPECT_EQ(editor_text(editor()), text);
  EXPECT_EQ(get("UNDO"), "NO");
}

// ===== Big documents ======================================================================

// A document dense with comments: every other line loses one, 16,000 stretches in 380 KB.
std::string dense_document() {
  std::string text;
  for (int i = 0; i < 16000; ++i) {
    text += "a" + std::to_string(i % 1000) + " = 1 ' c\n";
    text += "b" + std::to_string(i % 1000) + " = 22\n";
  }
  return text;
}

std::string tiny_comments() {
  std::string text;
  for (int i = 0; i < 1000000; ++i) text += "a'\n";
  return text;
}

// A line of a text that stays a line of its own (its start is kept, and so is the line feed
// before it): where it starts, and its number and start in the cleaned text.
struct LastingLine {
  long line;
  size_t start;
  long new_line;
  size_t new_start;
};

// Every `step`-th such line of `text`.
std::vector<LastingLine> lasting_lines(const std::string& text,
                                       const std::vector<plugcc::Span>& kept, long step) {
  std::vector<LastingLine> out;
  size_t span = 0;
  size_t kept_before = 0;  // bytes of the spans before `span`
  const auto kept_at = [&](size_t pos) {
    while (span < kept.size() && kept[span].end <= pos) {
      kept_before += kept[span].end - kept[span].begin;
      ++span;
    }
    return span < kept.size() && kept[span].begin <= pos;
  };
  long line = 0;
  long new_line = 0;  // line feeds kept before the line
  for (size_t start = 0; start < text.size(); ++line) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    const bool lasts = (start == 0 || kept_at(start - 1)) && kept_at(start);
    if (line % step == 0 && lasts) {
      out.push_back({line, start, new_line, kept_before + (start - kept[span].begin)});
    }
    new_line += kept_at(end) ? 1 : 0;
    start = end + 1;
  }
  return out;
}

class BigDocument : public ::testing::TestWithParam<EditWay> {};

// On both ways, a marker on a line that stays stays on it, the caret and the first visible
// line go with their code, one undo brings the text back and the document is marked changed.
TEST_P(BigDocument, KeepsMarkersCaretAndViewWithTheirLines) {
  const ForcedWay forced(GetParam());
  const std::pair<const char*, std::string> documents[] = {
      {"dense 380 KB", dense_document()},
      {"8 MiB typical program", bench::make_text("typical", 8 << 20)},
      {"a million tiny comments", tiny_comments()},
  };
  for (const auto& [name, text] : documents) {
    SCOPED_TRACE(name);
    std::vector<plugcc::Span> kept;
    plugcc::CutResult cut = plugcc::cut_comments_traced(text.data(), text.size(), kept);
    const std::string cleaned(cut.text.PDATA, static_cast<size_t>(cut.text.ILENGTH));
    std::free(cut.text.PDATA);
    const auto lines = lasting_lines(text, kept, 997);
    ASSERT_GT(lines.size(), 20u);
    load_document(editor(), text);
    for (size_t i = 0; i < lines.size(); ++i) {
      IupSetStrf(editor(), ("MARKERADD" + std::to_string(lines[i].line)).c_str(), "%zu", i % 25);
    }
    const LastingLine& top = lines[lines.size() / 2];
    const LastingLine& caret = lines[lines.size() / 2 + 3];
    IupSetStrf(editor(), "CARETPOS", "%zu", caret.start);
    IupSetStrf(editor(), "FIRSTVISIBLELINE", "%ld", top.line);
    IupFlush();
    choose();

    ASSERT_EQ(editor_text(editor()) == cleaned, true);
    size_t misplaced = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      misplaced += (markers_on(lines[i].new_line) >> (i % 25) & 1) != 0 ? 0 : 1;
    }
    EXPECT_EQ(misplaced, 0u) << "of " << lines.size() << " markers";
    EXPECT_EQ(lines_holding(0), static_cast<int>((lines.size() + 24) / 25));
    EXPECT_EQ(get("FIRSTVISIBLELINE"), std::to_string(top.new_line));
    EXPECT_EQ(get("CARETPOS"), std::to_string(caret.new_start));
    EXPECT_EQ(get("SELECTIONPOS"), "<null>");
    EXPECT_EQ(get("ISCHANGES"), "YES");
    IupSetAttribute(editor(), "UNDO", "YES");
    EXPECT_EQ(editor_text(editor()) == text, true) << "one undo does not restore the text";
    EXPECT_EQ(get("UNDO"), "NO");
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, BigDocument,
                         ::testing::Values(EditWay::deleting, EditWay::replacing),
                         [](const ::testing::TestParamInfo<EditWay>& row) {
                           return way_suffix(row.param).substr(1);
                         });

// ===== --measure ==========================================================================

double now_ms() {
  // A steady clock, so that setting the system's time during a run cannot distort a difference.
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One timing of `step` on the document freshly loaded.
template <class Step>
double time_ms(const std::string& text, Step step) {
  // Loading comes before the clock starts, and is repeated for each timing because the step
  // changes the document.
  load_document(editor(), text);
  const double start = now_ms();
  step();
  IupFlush();  // until the editor has done what the change asks of it
  return now_ms() - start;
}

// Best of `runs` timings of `step`.
template <class Step>
double best_ms(const std::string& text, int runs, Step step) {
  // Larger than any real timing, so the first run replaces it. The minimum is kept because other
  // work on the machine can only make a run longer.
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, time_ms(text, step));
  return best;
}

// Markers on `count` lines spread over the document, as a user's bookmarks and breakpoints.
void add_spread_markers(int count) {
  const int lines = IupGetInt(editor(), "LINECOUNT");
  for (int i = 0; i < count; ++i) {
    IupSetStrf(editor(), ("MARKERADD" + std::to_string(lines / count * i)).c_str(), "%d", i % 20);
  }
}

void measure(const char* name, const std::string& text) {
  std::vector<plugcc::Span> kept;
  plugcc::CutResult cut = plugcc::cut_comments_traced(text.data(), text.size(), kept);
  const std::string result(cut.text.PDATA != nullptr ? cut.text.PDATA : "",
                           static_cast<size_t>(cut.text.ILENGTH));
  std::free(cut.text.PDATA);
  const plugcc::EditPlan plan =
      plugcc::plan_edits(text.data(), text.size(), kept, result.data(), result.size(), {});
  constexpr int kMarkers = 50;
  // The command (as it chooses, with and without markers) and the editor's own round trip
  // take turns, so that each meets the same machine; best of five. The round trip is what
  // any command that reads the text and writes its result must ask of the editor: select
  // the whole text, read it, replace it.
  double command = 1e300;
  double marked = 1e300;
  double round_trip = 1e300;
  for (int i = 0; i < 5; ++i) {
    command = std::min(command, time_ms(text, [] { choose(); }));
    load_document(editor(), text);
    add_spread_markers(kMarkers);
    const double start = now_ms();
    choose();
    marked = std::min(marked, now_ms() - start);
    round_trip = std::min(round_trip, time_ms(text, [&] {
      IupSetStrf(editor(), "SELECTIONPOS", "%d:%zu", 0, text.size());
      IupGetAttribute(editor(), "SELECTEDTEXT");
      IupSetAttribute(editor(), "SELECTEDTEXT", result.c_str());
    }));
  }
  const auto forced = [&](EditWay way) {
    const ForcedWay forcing(way);
    load_document(editor(), text);
    add_spread_markers(kMarkers);
    const double start = now_ms();
    choose();
    return now_ms() - start;
  };
  const double deleting = forced(EditWay::deleting);
  const double replacing = forced(EditWay::replacing);
  const double selecting = best_ms(text, 3, [&] {
    IupSetStrf(editor(), "SELECTIONPOS", "%d:%zu", 0, text.size());
  });
  const double reading = best_ms(text, 3, [&] {
    IupSetStrf(editor(), "SELECTIONPOS", "%d:%zu", 0, text.size());
    IupGetAttribute(editor(), "SELECTEDTEXT");
  }) - selecting;
  double engine = 1e300;
  double planning = 1e300;
  for (int i = 0; i < 3; ++i) {
    std::vector<plugcc::Span> again;
    const double start = now_ms();
    plugcc::CutResult r = plugcc::cut_comments_traced(text.data(), text.size(), again);
    const double middle = now_ms();
    plugcc::plan_edits(text.data(), text.size(), again, r.text.PDATA,
                       static_cast<size_t>(r.text.ILENGTH), {});
    planning = std::min(planning, now_ms() - middle);
    engine = std::min(engine, middle - start);
    std::free(r.text.PDATA);
  }
  // The language's check that the result keeps the code, as the command makes it.
  double checking = 1e300;
  for (int i = 0; i < 3; ++i) {
    std::vector<plugcc::Span> again = kept;
    const double start = now_ms();
    language::keep_code_whole(text, again, nullptr,
                              language::comparing_threads());
    checking = std::min(checking, now_ms() - start);
  }
  const double ratio = std::max(command, marked) / round_trip;
  std::printf(
      "%-30s %9zu bytes %8zu removed stretches\n"
      "  command %8.1f ms, %s (estimated: deleting %.1f ms%s, replacing %.1f ms); with %d "
      "markers %.1f ms\n"
      "  the editor's own round trip (select all, read, replace) %.1f ms; command / round trip "
      "%.2f (target <= 1.5: %s)\n"
      "  each way forced, with the markers: deleting every stretch %.1f ms, replacing %.1f ms\n"
      "  of the command: selecting the text %.1f ms, reading it %.1f ms, engine %.1f ms, "
      "checking the code %.1f ms, plan %.1f ms\n",
      name, text.size(), plan.removed, command,
      plan.delete_stretches ? "deletes the stretches" : "replaces the text", plan.deletion_ms,
      plan.delete_stretches ? "" : " or more", plan.replacement_ms, kMarkers, marked,
      round_trip, ratio, ratio <= 1.5 ? "met" : "NOT met", deleting, replacing, selecting,
      reading, engine, checking, planning);
}

// The two texts the command is held to (a real program, a million tiny comments), and two
// program sizes where deleting is chosen.
int run_measurements() {
  std::string tiny;
  // Each line is three bytes, of which the engine removes only the apostrophe: 3,000,000 bytes
  // with 1,000,000 separate stretches, the extreme for deleting one by one.
  for (int i = 0; i < 1000000; ++i) tiny += "a'\n";
  measure("8 MiB typical program", bench::make_text("typical", 8 << 20));
  measure("1,000,000 one-byte comments", tiny);
  measure("1 MiB typical program", bench::make_text("typical", 1 << 20));
  measure("64 KiB typical program", bench::make_text("typical", 64 << 10));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool measuring = argc > 1 && std::strcmp(argv[1], "--measure") == 0;
  // Takes GoogleTest's own flags out of argv before the toolkit sees the rest.
  if (!measuring) ::testing::InitGoogleTest(&argc, argv);
  // The window must stand before the plug-in is initialised, because INITPLUGINPROC hangs its item
  // in the menus that the record leads to.
  window = &open_real_window(argc, argv);
  const char* library = std::getenv("PLUGCC_LIBRARY");
  // RTLD_NOW resolves every function the library needs at once, so a missing toolkit function
  // shows up here and not in the middle of a test.
  void* plugin = library != nullptr ? dlopen(library, RTLD_NOW | RTLD_GLOBAL) : nullptr;
  if (plugin == nullptr) {
    std::fprintf(stderr, "cannot load the plug-in (PLUGCC_LIBRARY): %s\n",
                 library != nullptr ? dlerror() : "not set");
    return 2;
  }
  using Init = int64_t (*)(void*, void*, void*, void*);
  auto init = reinterpret_cast<Init>(dlsym(plugin, "INITPLUGINPROC"));
  item_callback =
      reinterpret_cast<int64_t (*)(Ihandle*)>(dlsym(plugin, "ITEM_CUT_COMMENTS_CALLBACK"));
  // The order matters: init is called only when both names were found, and it answers 1 on
  // success. Exit status 2 sets a failed start apart from failed tests, for which RUN_ALL_TESTS
  // returns 1.
  if (init == nullptr || item_callback == nullptr ||
      init(&window->record, nullptr, nullptr, nullptr) != 1) {
    std::fprintf(stderr, "the plug-in did not hang its item\n");
    return 2;
  }
  IupFlush();
  // The library stays loaded to the end, since the menu item keeps a pointer to a callback inside
  // it.
  const int status = measuring ? run_measurements() : RUN_ALL_TESTS();
  IupClose();
  return status;
}
