#pragma once
// The stand-in's editor control: bytes, a selection (anchor and caret), a view of a few lines,
// line markers and an undo history, with the rules the real control was seen to follow when
// text is replaced, deleted, undone and when lines come and go.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

class Editor {
 public:
  // Lines the stand-in's view shows at once; the caret is kept inside them where the real
  // control scrolls to it.
  static constexpr size_t kVisibleLines = 20;

  const std::string& text() const { return text_; }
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
  // The selected bytes with every zero byte turned into a space, as the control hands out.
  std::string selected_text() const;
  // Replaces the selection and leaves the caret after the new text, nothing selected, the
  // view scrolled to it. Does nothing when nothing is selected.
  void replace_selection(std::string_view with);
  // Deletes bytes [pos, pos + len); nothing when the range does not lie inside the text.
  void delete_range(long pos, long len);

  // Lines end at LF, CR or CRLF; a text has one line more than it has line ends.
  size_t line_count() const;
  size_t line_of(size_t pos) const;
  size_t first_visible_line() const { return top_; }
  void set_first_visible_line(long line);
  void add_marker(long line, long marker);
  uint32_t markers(long line) const;

  // Changes between the outermost begin and end undo as one step; an empty group adds none.
  void begin_undo_group() { ++depth_; }
  void end_undo_group();
  bool undo();
  bool can_undo() const { return !steps_.empty(); }
  void forget_undo() { steps_.clear(); }
  size_t undo_steps() const { return steps_.size(); }

 private:
  struct Change {
    size_t at;
    std::string removed;
    std::string inserted;
  };
  void record(Change change);
  // The two halves of every edit, with what they do to positions, lines and markers.
  void erase(size_t at, size_t len);
  void insert(size_t at, std::string_view bytes);
  size_t line_start(size_t line) const;
  void scroll_to_caret();

  std::string text_;
  size_t anchor_ = 0;
  size_t caret_ = 0;
  size_t top_ = 0;
  std::map<size_t, uint32_t> markers_;  // line -> bit mask, lines without markers absent
  std::vector<std::vector<Change>> steps_;
  std::vector<Change> group_;
  int depth_ = 0;
};

}  // namespace standin
