#pragma once
// The stand-in's editor control: bytes, a selection, a caret and an undo history, with the
// editor's own rules for replacing the selection and grouping changes into undo steps.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

class Editor {
 public:
  const std::string& text() const { return text_; }
  void load(std::string_view text);

  bool has_selection() const { return begin_ != end_; }
  size_t selection_begin() const { return begin_; }
  size_t selection_end() const { return end_; }
  size_t caret() const { return caret_; }
  // Order normalised, both ends clamped to the text; equal ends put the caret there.
  void select(long a, long b);
  // The selected bytes with every zero byte turned into a space, as the control hands out.
  std::string selected_text() const;
  // Replaces the selection and leaves the caret after the new text, nothing selected. Does
  // nothing when nothing is selected.
  void replace_selection(std::string_view with);

  // Changes between the outermost begin and end undo as one step; an empty group adds none.
  void begin_undo_group() { ++depth_; }
  void end_undo_group();
  bool undo();
  size_t undo_steps() const { return steps_.size(); }

 private:
  struct Change {
    size_t at;
    std::string removed;
    std::string inserted;
  };
  void record(Change change);

  std::string text_;
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t caret_ = 0;
  std::vector<std::vector<Change>> steps_;
  std::vector<Change> group_;
  int depth_ = 0;
};

}  // namespace standin
