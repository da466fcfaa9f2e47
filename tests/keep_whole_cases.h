#pragma once
// Comments whose removal would change the code, one row for each cause the language's lexer
// names, as a whole document and inside a selection, and selections that start or end inside
// a literal or a comment: what the command leaves, and which comments stay whole. The
// language unit's test, the stand-in's frame test, the real-toolkit test and cutcomments'
// test all run this one table.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct KeptWhole {
  size_t line;        // the comment's first line, from 1
  const char* cause;  // as the messages give it: " (a nested block comment)", or ""
};

struct KeepWholeCase {
  std::string name;
  std::string text;
  std::optional<std::pair<long, long>> selection;  // none: the whole document
  std::string expected;
  std::vector<KeptWhole> kept;  // for a whole document: the comments kept whole
  friend void PrintTo(const KeepWholeCase& row, std::ostream* os) { *os << row.name; }
};

inline std::vector<KeepWholeCase> keep_whole_cases() {
  // Each cause between a first and a last line whose comments go; the selection rows select
  // only the lines between, so those two comments stay.
  struct Cause {
    const char* name;
    std::string lines;    // the lines holding the cause
    std::string cleaned;  // what the command makes of them
    std::vector<KeptWhole> kept;
  };
  const std::vector<Cause> causes = {
      {"nested_block", "/' a /' b '/ c '/\n", "/' a /' b '/ c '/\n",
       {{2, " (a nested block comment)"}}},
      {"backslash_escape", "x = !\"a\\\" ' b\" ' c\n", "x = !\"a\\\" ' b\" ' c\n",
       {{2, " (a backslash escape in a !\"...\" literal)"}}},
      {"rem_marker", "REM see /' here\nx = 1\n' '/\n", "REM see /' here\nx = 1\n' '/\n",
       {{2, " (a REM comment holding a comment marker)"}, {4, " (a REM comment holding a comment marker)"}}},
      {"joined_words", "x = a/'c'/b\n", "x = a/'c'/b\n", {{2, " (two words would be joined)"}}},
      {"lone_carriage_return", "b = 2 ' c\rd = 3\n", "b = 2 ' c\rd = 3\n",
       {{2, " (a line comment ended by a carriage return alone)"}}},
      {"metacommand_holding_a_comment", "REM $include: 'a.bi'\n", "REM $include: 'a.bi'\n",
       {}},
  };
  const std::string first = "a = 1 ' one\n";
  const std::string last = "y = 2 ' two\n";
  std::vector<KeepWholeCase> rows;
  for (const Cause& c : causes) {
    rows.push_back({c.name, first + c.lines + last, {}, "a = 1 \n" + c.cleaned + "y = 2 \n", c.kept});
    const auto from = static_cast<long>(first.size());
    const auto to = static_cast<long>(first.size() + c.lines.size());
    rows.push_back({"", first + c.lines + last, {{from, to}}, first + c.cleaned + last, {}});
  }
  // The unclosed block comment runs to the end: the selection reaches there too.
  const std::string unclosed = "a = 1 ' one\nx = 2 ' two\n/' open\ny = 3\n";
  rows.push_back({"unclosed_block", unclosed, {}, "a = 1 \nx = 2 \n/' open\ny = 3\n",
                  {{3, " (an unclosed block comment)"}}});
  rows.push_back({"", unclosed, {{12, static_cast<long>(unclosed.size())}},
                  "a = 1 ' one\nx = 2 \n/' open\ny = 3\n", {}});
  // The selection's first byte inside a literal, a block comment, a line comment; its end
  // inside a block comment.
  rows.push_back({"selection_starts_inside_a_literal", "s = \"it's ' here\" ' c\nx = 1 ' d\n",
                  {{7, 32}}, "s = \"it's ' here\" \nx = 1 \n", {}});
  rows.push_back({"selection_starts_inside_a_block_comment",
                  "/' one\ntwo '/ x = 1 ' c\ny = 2 ' d\n", {{7, 34}},
                  "/' one\ntwo '/ x = 1 \ny = 2 \n", {}});
  rows.push_back({"selection_starts_inside_a_line_comment", "x = 1 ' note 'inner\ny = 2 ' d\n",
                  {{9, 30}}, "x = 1 ' note 'inner\ny = 2 \n", {}});
  rows.push_back({"selection_ends_inside_a_block_comment", "x = 1 ' c\n/' one\ntwo '/\n",
                  {{0, 13}}, "x = 1 \n/' one\ntwo '/\n", {}});
  // A selection row without a name is named after the row before it.
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i].name.empty()) rows[i].name = rows[i - 1].name + "_in_a_selection";
  }
  return rows;
}
