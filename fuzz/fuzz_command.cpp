// The command as the user meets it, through the toolkit stand-in: a random document in a
// random tab, a random selection and "VALUEPOS". Text outside the selection never changes,
// the selection becomes the reference model's result, other tabs are untouched, and one
// undo brings the document back byte for byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_world.h"
#include "plugins/plug_cut_comments/frame.h"
#include "reference_model.h"
#include "toolkit_standin.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "command: %s\n", what);
  std::abort();
}

// A "VALUEPOS" text and the editor slot it names; nullopt where any single editor, or none,
// may be the one the command works on (texts that are not plainly a decimal number).
struct TabPosition {
  const char* text;  // null: the attribute is not set
  std::optional<int> slot;
  bool names_no_slot;  // out of range: no editor may change
};

const TabPosition kPositions[] = {
    {"0", 0, false},      {"1", 1, false},      {"2", 2, false},     {"3", 3, false},
    {"0.5", 0, false},    {"1.5", 2, false},    {"2.5", 2, false},   {"3.5", 4, false},
    {"-0.4", 0, false},   {"1.49", 1, false},   {"2.0", 2, false},   {nullptr, 0, false},
    {"101", {}, true},    {"-1", {}, true},     {"1e9", {}, true},   {"abc", {}, false},
    {"", {}, false},      {" 1", {}, false},    {"1e0", {}, false},  {"nan", {}, false},
    {"0x1", {}, false},   {"1,5", {}, false},
};

constexpr size_t kMaxInput = 4096;

std::string seen_by_toolkit(std::string text) {
  for (char& c : text) {
    if (c == '\0') c = ' ';  // the toolkit hands a zero byte out as a space
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > kMaxInput) return 0;
  const size_t tab_count = data[0] % 5;  // none and one tab leave the command unrun
  const TabPosition& position = kPositions[data[1] % std::size(kPositions)];
  const bool select = data[2] % 3 != 0;
  const uint8_t select_from = data[3];
  const uint8_t select_to = size > 4 ? data[4] : 0;
  const size_t header = select ? 5 : 4;
  const std::string document(reinterpret_cast<const char*>(data) + std::min(header, size),
                             size - std::min(header, size));

  // The document goes where the command should find it; the other tabs hold their own.
  const int target = position.slot.value_or(0);
  std::vector<std::string> tabs;
  for (size_t i = 0; i < tab_count; ++i) {
    tabs.push_back(static_cast<int>(i) == target ? document
                                                 : "other " + std::to_string(i) + " ' c\n");
  }
  standin::reset();
  HostWorld world = make_host_world(tabs);
  if (position.text != nullptr) {
    standin::set(world.tabs, "VALUEPOS", position.text);
  } else {
    IupSetAttribute(world.tabs, "VALUEPOS", nullptr);
  }
  if (INITPLUGINPROC(world.record.get(), nullptr, nullptr, nullptr) != 1) fail("no item");
  Ihandle* item = find_plugin_item(world);
  if (item == nullptr) fail("item not found");

  std::vector<std::pair<size_t, size_t>> selections(tab_count, {0, 0});
  std::vector<bool> selected(tab_count, false);
  for (size_t i = 0; i < tab_count; ++i) {
    Ihandle* ed = world.editors[i];
    if (select) {
      // Ends anywhere, past the text too: the editor clamps them as the real one does.
      standin::select(ed, static_cast<long>(select_from) * 7 % 300 - 20,
                      static_cast<long>(select_to) * 13 % 300 - 20);
    }
    const auto sel = standin::selection(ed);
    selected[i] = sel.has_value();
    selections[i] = sel ? *sel : std::pair<size_t, size_t>{0, tabs[i].size()};
  }

  if (standin::choose(item) != IUP_DEFAULT) fail("the callback did not answer IUP_DEFAULT");

  const bool runs = tab_count >= 2;
  size_t changed = 0;
  for (size_t i = 0; i < tab_count; ++i) {
    Ihandle* ed = world.editors[i];
    const std::string& before = tabs[i];
    const std::string after = standin::text(ed);
    const bool is_target = position.slot.has_value() && static_cast<int>(i) == target;
    if (!runs || position.names_no_slot || (position.slot.has_value() && !is_target)) {
      if (after != before || standin::undo_steps(ed) != 0) fail("an editor changed that must not");
      continue;
    }
    const auto [from, to] = selections[i];
    const std::string cleaned =
        refmodel::cut_comments(seen_by_toolkit(before.substr(from, to - from)));
    // Only what goes is deleted, so a zero byte stays one; the toolkit shows it as a space.
    const std::string want = seen_by_toolkit(before.substr(0, from)) + cleaned +
                             seen_by_toolkit(before.substr(to));
    if (standin::undo_steps(ed) == 0) {
      if (after != before) fail("a change without an undo step");
      if (is_target && from != to && cleaned != seen_by_toolkit(before.substr(from, to - from))) {
        fail("a selection was left unprocessed");
      }
      continue;  // nothing to remove, an empty document, or not the editor the command chose
    }
    ++changed;
    if (seen_by_toolkit(after) != want) {
      fail("the document is not the expected one: outside text or result");
    }
    if (after.size() != want.size()) fail("the document has the wrong length");
    // A selection afterwards covers exactly the cleaned stretch; without one, none is left.
    const auto sel_after = standin::selection(ed);
    const bool covers =
        selected[i] ? (cleaned.empty() ? !sel_after.has_value()
                                       : sel_after == std::make_pair(from, from + cleaned.size()))
                    : !sel_after.has_value();
    if (!covers) fail("the selection afterwards is not the cleaned stretch");
    if (standin::undo_steps(ed) != 1) fail("more than one undo step");
    if (standin::get(ed, "ISCHANGES") != std::optional<std::string>("YES")) {
      fail("the document is not marked as changed");
    }
    if (!standin::undo(ed) || standin::text(ed) != before) fail("one undo does not restore");
  }
  if (changed > 1) fail("more than one editor changed");
  standin::reset();
  return 0;
}
