#pragma once
// What one choice of the item leaves in the editor, whole documents and selections: one table
// that the stand-in's frame test and the real-toolkit test both run.
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "keep_whole_cases.h"

struct CommandCase {
  std::string name;
  std::string text;
  std::optional<std::pair<long, long>> selection;  // anchor, caret; none: the whole document
  std::string expected;
  // Where one replacement leaves something else than deleting the stretches does.
  std::optional<std::string> expected_replaced = std::nullopt;
  friend void PrintTo(const CommandCase& row, std::ostream* os) { *os << row.name; }
};

inline std::vector<CommandCase> command_cases() {
  std::vector<CommandCase> rows = {
      // Whole documents
      {"overview_example", "a = 1 /' note '/ + 2 ' sum\n", {}, "a = 1  + 2 \n"},
      {"no_comments_no_undo_step", "x = 1\n", {}, "x = 1\n"},
      {"no_comments_in_the_selection", "x = 1\n' c\n", {{0, 3}}, "x = 1\n' c\n"},
      {"only_comments", "' one\n/' two '/", {}, "\n"},
      {"first_column_comment_takes_its_line", "a\n' c\nb\n", {}, "a\nb\n"},
      {"marker_in_literal", "s = \"/' x '/\" ' c\n", {}, "s = \"/' x '/\" \n"},
      // The toolkit hands a zero byte out as a space, so the text reads whole; deleting
      // touches only what goes, so the zero byte stays; one replacement writes the space
      {"zero_byte", std::string("a\0b ' c\n", 8), {}, std::string("a\0b \n", 5), "a b \n"},
      {"crlf_and_bytes_over_7f", "\xC3\xA9 = 1 ' \xFF\r\n' x\r\nb\r\n", {},
       "\xC3\xA9 = 1 \nb\r\n"},
      // Selections
      {"selection_of_only_comments", "a = 1\n' note\nb = 2\n", {{6, 12}},
       "a = 1\n\nb = 2\n"},
      {"selection_given_backwards", "a ' x\nb ' y\n", {{12, 6}}, "a ' x\nb \n"},
      {"selection_starts_a_comment_line", "a\n' c\nb\n", {{2, 8}}, "a\n\nb\n"},
  };
  // A comment whose removal would change the code stays whole
  for (const KeepWholeCase& c : keep_whole_cases()) {
    rows.push_back({c.name, c.text, c.selection, c.expected});
  }
  return rows;
}
