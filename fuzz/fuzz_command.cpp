// The command as the user meets it, through the toolkit stand-in: a random document in a
// random tab, a random selection and "VALUEPOS". Text outside the selection never changes;
// the document afterwards is a subsequence of the one before and reads, to the language, as
// the same code; where the engine's result of the selection already keeps that code and the
// selection cuts no comment or literal, it is that result (the reference model's). Other tabs
// are untouched, and one undo brings the document back byte for byte. cutcomments' rewrite of
// the document is held to the same rule.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host_world.h"
#include "keep_rules.h"
#include "language/code_lexer.h"
#include "language/keep_whole.h"
#include "plugins/plug_cut_comments/frame.h"
#include "reference_model.h"
#include "strip.h"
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

// Whether the language reads `a` and `b` as the same code token stream.
bool same_code(std::string_view a, std::string_view b) {
  language::CodeLexer lex_a(a);
  language::CodeLexer lex_b(b);
  language::Token ta{};
  language::Token tb{};
  for (;;) {
    const bool more_a = lex_a.next(ta);
    std::string text_a(more_a ? ta.text : std::string_view());
    const bool more_b = lex_b.next(tb);
    if (more_a != more_b) return false;
    if (!more_a) return true;
    if (ta.kind != tb.kind) return false;
    if (ta.kind != language::TokenKind::line_end && text_a != tb.text) return false;
  }
}

bool is_subsequence(std::string_view part, std::string_view whole) {
  size_t at = 0;
  for (const char c : part) {
    while (at < whole.size() && whole[at] != c) ++at;
    if (at == whole.size()) return false;
    ++at;
  }
  return true;
}

std::string seen_by_toolkit(std::string text) {
  for (char& c : text) {
    if (c == '\0') c = ' ';  // the toolkit hands a zero byte out as a space
  }
  return text;
}

// cutcomments on `text` as a file, verified: a subsequence of it with its code, and where the
// engine's result already keeps the code, that result (with each line's carriage return put
// back, as every verified mode gives it).
void check_filter(const std::string& text) {
  if (text.find('\0') != std::string::npos) return;  // the filter refuses such a file
  cutcomments::Rewrite rewrite;
  language::Verdict verdict;
  std::string error;
  if (!cutcomments::make_rewrite(text, cutcomments::RewriteOptions{}, rewrite, verdict, error)) {
    fail("the filter made no rewrite");
  }
  const std::string out = rewrite.text();
  if (!is_subsequence(out, text)) fail("the filter's rewrite is not a subsequence");
  if (!same_code(text, out)) fail("the filter's rewrite reads as other code");
  cutcomments::Rewrite engines{text, {}};
  if (plugcc::trace_comments(text.data(), text.size(), engines.kept) != plugcc::CutStatus::ok) {
    fail("the engine made no result");
  }
  cutcomments::restore_carriage_returns(text, engines.kept, 1);
  if (same_code(text, engines.text()) && engines.text() != out) {
    fail("the filter's rewrite is not the engine's, which keeps the code");
  }
  // Code the engine took for a comment goes back too, and is no comment to name.
  if (!verdict.kept_whole.empty() && out == engines.text()) {
    fail("the filter names kept comments but keeps none");
  }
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

  check_filter(document);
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
    const std::string seen = seen_by_toolkit(before);
    const bool whole = !selected[i];
    // The control hands the document out up to a zero byte: a selection in a document holding
    // one is left alone, having too little around it to be read in.
    const bool readable = whole || before.find('\0') == std::string::npos;
    const std::string engines = seen.substr(0, from) +
                                refmodel::cut_comments(seen.substr(from, to - from)) +
                                seen.substr(to);
    const plugcc::Span uncut = language::uncut_part(seen, from, to);
    const bool engine_stands = (whole || (uncut.begin == from && uncut.end == to)) &&
                               same_code(seen, engines);
    if (standin::undo_steps(ed) == 0) {
      if (after != before) fail("a change without an undo step");
      if (is_target && readable && from != to && engine_stands && engines != seen) {
        fail("a selection was left unprocessed");
      }
      continue;  // nothing to remove, an empty document, or not the editor the command chose
    }
    ++changed;
    if (!readable) fail("a selection the document could not be read around was changed");
    const std::string now = seen_by_toolkit(after);
    if (now.size() < from + (seen.size() - to)) fail("the document lost text outside");
    if (now.compare(0, from, seen, 0, from) != 0 ||
        now.compare(now.size() - (seen.size() - to), std::string::npos, seen, to) != 0) {
      fail("text outside the selection changed");
    }
    if (!is_subsequence(now, seen)) fail("the document is not a subsequence of the one before");
    if (!same_code(seen, now)) fail("the document reads as other code");
    if (engine_stands && now != engines) fail("not the engine's result, which keeps the code");
    // Only what goes is deleted, so a zero byte stays one.
    for (size_t k = 0; k < from; ++k) {
      if (after[k] != before[k]) fail("a byte before the selection changed");
    }
    const size_t cleaned_len = now.size() - (seen.size() - (to - from));
    // A selection afterwards covers exactly the cleaned stretch; without one, none is left.
    const auto sel_after = standin::selection(ed);
    const bool covers =
        selected[i] ? (cleaned_len == 0 ? !sel_after.has_value()
                                        : sel_after == std::make_pair(from, from + cleaned_len))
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
