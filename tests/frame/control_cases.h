#pragma once
// What the editor control does with the attributes the command uses, written as attribute
// writes and the reads that follow: one table that the stand-in's test and the real-toolkit
// test both run, so that the stand-in does what the real control was seen to do.
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct ControlCase {
  const char* name;
  std::string text;  // loaded with nothing selected, the caret at 0, no undo step, no marker
  std::vector<std::pair<const char*, const char*>> writes;  // in order, IupSetAttribute
  std::vector<std::pair<const char*, const char*>> reads;   // then IupGetAttribute; null: null
  friend void PrintTo(const ControlCase& row, std::ostream* os) { *os << row.name; }
};

inline std::vector<ControlCase> control_cases() {
  const char* six = "l0 aaaa\nl1 bbbb\nl2 cccc\nl3 dddd\nl4 \xC3\xA9\xC3\xA9 x\nl5\n";
  return {
      // Positions are bytes; DELETERANGE "pos,len" deletes [pos, pos + len)
      {"count_in_bytes", six, {}, {{"COUNT", "45"}, {"LINECOUNT", "7"}, {"UNDO", "NO"}}},
      {"delete_range", "0123456789", {{"DELETERANGE", "2,3"}}, {{"COUNT", "7"}, {"UNDO", "YES"}}},
      {"delete_range_past_the_end_does_nothing", "abc", {{"DELETERANGE", "2,2"}},
       {{"COUNT", "3"}, {"UNDO", "NO"}}},
      {"delete_range_negative_does_nothing", "abc",
       {{"DELETERANGE", "-1,2"}, {"DELETERANGE", "0,-1"}}, {{"COUNT", "3"}}},
      {"lines_end_at_lf_cr_and_crlf", "a\rb\r\nc\nd", {}, {{"LINECOUNT", "4"}}},
      // The whole text ends at a zero byte, where the selected text hands it out as a space
      {"value_ends_at_a_zero_byte", std::string("a\0b ' c\n", 8), {{"SELECTIONPOS", "0:4"}},
       {{"VALUE", "a"}, {"SELECTEDTEXT", "a b "}}},
      {"value_is_the_whole_text", "a ' b\r\nc\n", {{"SELECTIONPOS", "2:4"}},
       {{"VALUE", "a ' b\r\nc\n"}, {"SELECTEDTEXT", "' "}}},
      // The caret and the selection's ends move with the text: back by the length after a
      // deletion, to its start inside it
      {"caret_after_a_deletion", "0123456789abcdefghij",
       {{"CARETPOS", "12"}, {"DELETERANGE", "2,3"}},
       {{"CARETPOS", "9"}, {"SELECTIONPOS", nullptr}}},
      {"caret_inside_a_deletion", "0123456789abcdefghij",
       {{"CARETPOS", "7"}, {"DELETERANGE", "5,4"}}, {{"CARETPOS", "5"}}},
      {"selection_around_deletions", "0123456789abcdefghij",
       {{"SELECTIONPOS", "10:20"}, {"DELETERANGE", "12,3"}, {"DELETERANGE", "5,3"}},
       {{"SELECTIONPOS", "7:14"}, {"CARETPOS", "14"}}},
      {"selection_start_inside_a_deletion", "0123456789abcdefghij",
       {{"SELECTIONPOS", "3:12"}, {"DELETERANGE", "1,4"}}, {{"SELECTIONPOS", "1:8"}}},
      {"selection_swallowed", "0123456789", {{"SELECTIONPOS", "2:4"}, {"DELETERANGE", "1,5"}},
       {{"SELECTIONPOS", nullptr}, {"CARETPOS", "1"}}},
      {"selection_written_backwards", "0123456789abcdefghij", {{"SELECTIONPOS", "12:3"}},
       {{"SELECTIONPOS", "3:12"}, {"CARETPOS", "3"}, {"SELECTION", "0,3:0,12"}}},
      // A marker on a deleted line joins the line where the deletion starts
      {"markers_of_joined_lines", six,
       {{"MARKERADD0", "0"}, {"MARKERADD1", "1"}, {"MARKERADD3", "3"}, {"MARKERADD3", "9"},
        {"DELETERANGE", "5,3"}, {"DELETERANGE", "16,8"}},
       {{"MARKERGET0", "3"}, {"MARKERGET1", "520"}, {"MARKERGET2", "0"}, {"LINECOUNT", "5"}}},
      {"marker_of_a_whole_deleted_line", "l0\nl1\nl2\nl3\n",
       {{"MARKERADD1", "1"}, {"MARKERADD2", "2"}, {"DELETERANGE", "3,3"}},
       {{"MARKERGET1", "6"}, {"MARKERGET2", "0"}}},
      // A CR that meets an LF ends one line: the line after the CR goes to the one before
      {"markers_when_a_deletion_joins_cr_and_lf", "l0\rXX\nl2\n",
       {{"MARKERADD0", "0"}, {"MARKERADD1", "1"}, {"MARKERADD2", "2"}, {"DELETERANGE", "3,2"}},
       {{"MARKERGET0", "3"}, {"MARKERGET1", "4"}, {"LINECOUNT", "3"}}},
      {"markers_when_a_deletion_parts_cr_and_lf", "l0\r\nl1\nl2\n",
       {{"MARKERADD0", "0"}, {"MARKERADD1", "1"}, {"MARKERADD2", "2"}, {"DELETERANGE", "3,4"}},
       {{"MARKERGET0", "1"}, {"MARKERGET1", "6"}, {"LINECOUNT", "3"}}},
      // Replacing the selection deletes it, then inserts: the markers of its lines gather on
      // the line it starts in, or, from a line's start, on the line its new text ends in;
      // replacing the whole text starts the lines afresh, without markers
      {"markers_when_a_selection_from_inside_a_line_is_replaced", "l0\nl1\nl2\nl3\nl4\nl5",
       {{"MARKERADD0", "0"}, {"MARKERADD1", "1"}, {"MARKERADD2", "2"}, {"MARKERADD3", "3"},
        {"MARKERADD4", "4"}, {"MARKERADD5", "5"}, {"SELECTIONPOS", "4:13"},
        {"SELECTEDTEXT", "A\nB\n"}},
       {{"MARKERGET0", "1"}, {"MARKERGET1", "30"}, {"MARKERGET2", "0"}, {"MARKERGET4", "32"}}},
      {"markers_when_a_selection_from_a_line_start_is_replaced", "l0\nl1\nl2\nl3\nl4\nl5",
       {{"MARKERADD0", "0"}, {"MARKERADD1", "1"}, {"MARKERADD2", "2"}, {"MARKERADD3", "3"},
        {"MARKERADD4", "4"}, {"MARKERADD5", "5"}, {"SELECTIONPOS", "3:12"},
        {"SELECTEDTEXT", "A\nB\n"}},
       {{"MARKERGET0", "1"}, {"MARKERGET1", "0"}, {"MARKERGET3", "30"}, {"MARKERGET4", "32"}}},
      {"markers_when_the_whole_text_is_replaced", "l0\nl1\nl2\n",
       {{"MARKERADD0", "0"}, {"MARKERADD2", "2"}, {"SELECTIONPOS", "0:9"},
        {"SELECTEDTEXT", "A\nB\nC\n"}},
       {{"MARKERGET0", "0"}, {"MARKERGET2", "0"}, {"MARKERGET3", "0"}, {"LINECOUNT", "4"}}},
      // Finding, reading and taking off markers; a mask reads as an unsigned number
      {"markers_found_line_by_line", "l0\nl1\nl2\nl3\n",
       {{"MARKERADD1", "4"}, {"MARKERADD3", "31"}, {"MARKERADD3", "0"}, {"MARKERNEXT2", "-1"}},
       {{"LASTMARKERFOUND", "3"}, {"MARKERGET3", "2147483649"}, {"MARKERGET1", "16"}}},
      {"markers_found_by_mask", "l0\nl1\nl2\nl3\n",
       {{"MARKERADD1", "4"}, {"MARKERADD3", "5"}, {"MARKERNEXT0", "32"}},
       {{"LASTMARKERFOUND", "3"}}},
      {"no_marker_found", "l0\nl1\n", {{"MARKERADD0", "1"}, {"MARKERNEXT1", "-1"}},
       {{"LASTMARKERFOUND", "-1"}}},
      {"markers_taken_off", "l0\nl1\nl2\n",
       {{"MARKERADD1", "1"}, {"MARKERADD1", "2"}, {"MARKERADD2", "3"}, {"MARKERDELETE1", "2"},
        {"MARKERDELETE2", "-1"}},
       {{"MARKERGET1", "2"}, {"MARKERGET2", "0"}}},
      // A group of deletions is one undo step; one undo restores the text, the caret at the
      // end of the first deletion put back
      {"group_undoes_as_one_step", six,
       {{"UNDOACTION", "BEGIN"}, {"DELETERANGE", "12,3"}, {"DELETERANGE", "5,3"},
        {"DELETERANGE", "16,8"}, {"UNDOACTION", "END"}, {"UNDO", "YES"}},
       {{"COUNT", "45"}, {"UNDO", "NO"}, {"CARETPOS", "15"}}},
      {"empty_group_adds_no_step", "abc", {{"UNDOACTION", "BEGIN"}, {"UNDOACTION", "END"}},
       {{"UNDO", "NO"}}},
      {"undo_no_forgets_the_steps", "abc", {{"DELETERANGE", "0,1"}, {"UNDO", "NO"}},
       {{"UNDO", "NO"}, {"COUNT", "2"}}},
  };
}
