#pragma once
// The stand-in's editor control: bytes, a selection (anchor and caret), a view of a few lines,
// line markers and an undo history, with the rules the real control was seen to follow when
// text is replaced, deleted, undone and when lines come and go. It is built as the real
// control is, so that an edit costs what it costs there: the text is a split vector with its
// gap at the last edit, the line starts are kept up to date (line_starts.h), and the markers
// are one mask per line beside them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "line_starts.h"
#include "split_vector.h"

namespace standin {

class Editor {
 public:
  // Lines the stand-in's view shows at once; the caret is kept inside them where the real
  // control scrolls to it.
  static constexpr size_t kVisibleLines = 20;

  size_t size() const { return text_.size(); }
  std::string text() const { return range(0, size()); }
  // Bytes [from, from + n) of the text.
  std::string range(size_t from, size_t n) const;
  // The text as it lies: before its gap, then after it.
  std::string_view first_part() const { return {text_.first_part(), text_.first_length()}; }
  std::string_view second_part() const { return {text_.second_part(), text_.second_length()}; }
  void load(std::string_view text);

  bool has_selection() const { return anchor_ != caret_; }
  size_t selection_begin() const { return anchor_ < caret_ ? anchor_ : caret_; }
  size_t selection_end() const { return anchor_ < caret_ ? caret_ : anchor_; }
  size_t caret() const { return caret_; }
  // The anchor goes to `anchor` and the caret to `caret`, both clamped to the text; the view
  // scrolls to the caret.
  void select(long anchor, long caret);
  // Nothing selected, the caret at `pos` (clamped), the view scrolled to it.
  void go_to(long pos);
  // The selected bytes with every zero byte turned into a space, as the control hands out;
  // the same written to `out`, which holds as many bytes as are selected.
  std::string selected_text() const;
  void copy_selected_text(char* out) const;
  // The whole text up to its first zero byte, as the control hands it out.
  std::string value() const;
  // Replaces the selection and leaves the caret after the new text, nothing selected, the
  // view scrolled to it. Does nothing when nothing is selected.
  void replace_selection(std::string_view with);
  // Deletes bytes [pos, pos + len); nothing when the range does not lie inside the text.
  void delete_range(long pos, long len);

  // Lines end at LF, CR or CRLF; a text has one line more than it has line ends.
  size_t line_count() const { return lines_.lines(); }
  size_t line_of(size_t pos) const { return lines_.line_of(pos); }
  size_t line_start(size_t line) const { return lines_.start(line); }
  size_t first_visible_line() const { return top_; }
  void set_first_visible_line(long line);

  // Markers 0 to 31 on a line, as a bit mask.
  void add_marker(long line, long marker);
  // Takes marker `marker` off the line, or all of them for -1.
  void delete_marker(long line, long marker);
  uint32_t markers(long line) const;
  // Looks for the first line from `line` on holding a marker of `mask` (-1: none), a walk
  // over the lines between as the real control makes it; last_marker_found() tells it.
  void find_marker(long line, uint32_t mask);
  long last_marker_found() const { return last_marker_found_; }

  // Changes between the outermost begin and end undo as one step; an empty group adds none.
  void begin_undo_group() { ++depth_; }
  void end_undo_group();
  bool undo();
  bool can_undo() const { return !steps_.empty(); }
  void forget_undo() { steps_.clear(); }
  size_t undo_steps() const { return steps_.size(); }

 private:
  // An undo step: its changes in order, and the bytes each removed, in one growing block, so
  // that a run of deletions costs no allocation each. What a change inserted is not kept:
  // there is no redo, and undoing it needs only its length.
  struct Change {
    size_t at;
    size_t removed;
    size_t inserted;
  };
  struct Step {
    SplitVector<Change> changes;
    SplitVector<char> bytes;
  };
  // Records a change before it is made: the `len` bytes at `at` it removes, what it inserts.
  // A change that removes the whole text into a step holding no bytes yet hands the step the
  // text itself, not a copy, and answers true: the text is then empty, its removal's
  // bookkeeping still to do (start_afresh).
  bool record(size_t at, size_t len, std::string_view inserted);
  // Everything gone: no text, one line, no markers, all places at 0.
  void start_afresh();
  // Bytes [from, from + n) to `out`, with every zero byte turned into a space or not; a long
  // stretch in pieces on threads (in_pieces.h).
  void copy_out(size_t from, size_t n, char* out, bool zeros_to_spaces) const;
  // The two halves of every edit, with what they do to positions, lines and markers.
  void erase(size_t at, size_t len);
  void insert(size_t at, std::string_view bytes);
  bool is_line_start(size_t pos) const;
  void scroll_to_caret();

  SplitVector<char> text_;
  LineStarts lines_;
  // One mask a line while any marker was added since the text was loaded; empty before,
  // so that a text without markers pays nothing for them.
  SplitVector<uint32_t> markers_;
  size_t anchor_ = 0;
  size_t caret_ = 0;
  size_t top_ = 0;
  long last_marker_found_ = -1;
  std::vector<Step> steps_;
  Step group_;
  int depth_ = 0;
};

}  // namespace standin
