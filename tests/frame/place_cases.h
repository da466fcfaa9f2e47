#pragma once
// Where the user ends up after the command: caret, selection, first visible line and line
// markers, one table shared by the stand-in's frame test and the real-toolkit test, so that
// the stand-in is held to what the real control does.
#include <string>
#include <vector>

struct PlaceCase {
  const char* name;
  std::string text;
  long anchor;  // a selection from `anchor` to `caret`; no selection when they are equal
  long caret;
  long top;                       // first visible line before
  std::vector<long> marker_lines;  // marker i on line marker_lines[i]
  std::string expected;
  long expected_anchor;  // the same when nothing is selected afterwards
  long expected_caret;
  long expected_top;
  std::vector<long> expected_marker_lines;  // where each marker is afterwards
};

// Lines "code 0" to "code <n-1>", every third one followed by a first-column comment line.
inline std::string code_with_comment_lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    text += "code " + std::to_string(i) + "\n";
    if (i % 3 == 0) text += "' note " + std::to_string(i) + "\n";
  }
  return text;
}

inline std::string code_lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "code " + std::to_string(i) + "\n";
  return text;
}

// Lines enough of one-byte comments that deleting them all would cost the real control more
// than one replacement: appended to a case, the command replaces the text whole.
inline const std::string& many_tiny_comments(bool cleaned) {
  static const std::string with = [] {
    std::string t;
    for (int i = 0; i < 40000; ++i) t += "x'\n";
    return t;
  }();
  static const std::string without = [] {
    std::string t;
    for (int i = 0; i < 40000; ++i) t += "x\n";
    return t;
  }();
  return cleaned ? without : with;
}

inline std::string with_crlf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Lines "code 0" to "code <n-1>" with one first-column comment line after "code <at-1>".
inline std::string code_lines_with_one_comment(int n, int at) {
  std::string text = code_lines(n);
  text.insert(code_lines(at).size(), "' note\n");
  return text;
}

// A document's 3 * n / 2 lines, "code i" and "' note i" mixed as above: the line of "code i".
inline long line_of_code(int i) { return i + (i + 2) / 3; }

inline std::vector<PlaceCase> place_cases() {
  const std::string example = "a = 1\nx = 12345' c1\nb = 2 ' c2\nc = 3 ' c3\n";
  const std::string cleaned_example = "a = 1\nx = 12345\nb = 2 \nc = 3 ' c3\n";
  return {
      // The caret stays on its code; inside a comment it goes to where the comment was
      {"caret_after_a_comment", "a = 1 ' one\nb = 2\n", 12, 12, 0, {}, "a = 1 \nb = 2\n", 7, 7,
       0, {}},
      {"caret_inside_a_comment", "a = 1 ' one\nb = 2\n", 9, 9, 0, {}, "a = 1 \nb = 2\n", 6, 6, 0,
       {}},
      {"caret_before_every_comment", "a = 1 ' one\nb = 2\n", 2, 2, 0, {}, "a = 1 \nb = 2\n", 2, 2,
       0, {}},
      {"caret_in_a_removed_line", "a\n' c\nb\n", 4, 4, 0, {}, "a\nb\n", 1, 1, 0, {}},
      {"caret_past_bytes_over_7f", "\xC3\xA9 ' \xC3\xBC\nb\n", 8, 8, 0, {},
       "\xC3\xA9 \nb\n", 4, 4, 0, {}},
      {"caret_on_crlf_lines", "a ' c\r\nb\r\n", 7, 7, 0, {}, "a \nb\r\n", 3, 3, 0, {}},
      // A selection afterwards covers exactly the cleaned stretch, its caret on the same end
      {"selection_forward", example, 15, 31, 0, {}, cleaned_example, 15, 23, 0, {}},
      {"selection_backward", example, 31, 15, 0, {}, cleaned_example, 23, 15, 0, {}},
      {"selection_of_only_comments", "a = 1\n' note\nb = 2\n", 6, 12, 0, {}, "a = 1\n\nb = 2\n",
       6, 6, 0, {}},
      // The first visible line shows the same code
      {"top_line_below_removed_lines", code_with_comment_lines(90), 0, 0, line_of_code(60), {},
       code_lines(90), 0, 0, 60, {}},
      {"top_line_below_removed_crlf_lines", with_crlf(code_with_comment_lines(90)), 0, 0,
       line_of_code(60), {}, with_crlf(code_lines(90)), 0, 0, 60, {}},
      // Not periodic: a CRLF counted as two line starts no longer cancels out
      {"top_line_below_one_removed_crlf_line", with_crlf(code_lines_with_one_comment(90, 11)),
       0, 0, 61, {}, with_crlf(code_lines(90)), 0, 0, 60, {}},
      {"top_line_on_a_removed_line", code_with_comment_lines(90), 0, 0, line_of_code(60) + 1,
       {}, code_lines(90), 0, 0, 60, {}},
      {"top_line_with_caret_far_below", code_with_comment_lines(90),
       static_cast<long>(code_with_comment_lines(80).size()),
       static_cast<long>(code_with_comment_lines(80).size()), line_of_code(75), {},
       code_lines(90), static_cast<long>(code_lines(80).size()),
       static_cast<long>(code_lines(80).size()), 75, {}},
      // A marker on an untouched line stays on it; one on a deleted line goes to the line the
      // deletion starts in, as the control merges them
      {"markers_on_untouched_lines", "a\n' c\nb ' d\nc\n", 0, 0, 0, {0, 2, 3}, "a\nb \nc\n", 0, 0,
       0, {0, 1, 2}},
      {"marker_on_a_removed_line", "a\n' c\nb\n", 0, 0, 0, {1}, "a\nb\n", 0, 0, 0, {0}},
      {"markers_after_a_block_comment", "x /' one\ntwo\n'/ y\nz\n", 0, 0, 0, {0, 1, 3},
       "x  y\nz\n", 0, 0, 0, {0, 0, 1}},
  };
}
