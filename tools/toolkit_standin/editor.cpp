#include "editor.h"

#include <algorithm>
#include <utility>

namespace standin {

void Editor::load(std::string_view text) {
  text_.assign(text);
  begin_ = end_ = caret_ = 0;
  steps_.clear();
  group_.clear();
  depth_ = 0;
}

void Editor::select(long a, long b) {
  const auto clamp = [this](long p) {
    return p < 0 ? size_t{0} : std::min(static_cast<size_t>(p), text_.size());
  };
  begin_ = clamp(std::min(a, b));
  end_ = clamp(std::max(a, b));
  caret_ = end_;
}

std::string Editor::selected_text() const {
  std::string out = text_.substr(begin_, end_ - begin_);
  std::replace(out.begin(), out.end(), '\0', ' ');
  return out;
}

void Editor::replace_selection(std::string_view with) {
  if (!has_selection()) return;
  Change change{begin_, text_.substr(begin_, end_ - begin_), std::string(with)};
  text_.replace(begin_, end_ - begin_, with);
  caret_ = begin_ + with.size();
  begin_ = end_ = caret_;
  record(std::move(change));
}

void Editor::record(Change change) {
  if (depth_ > 0) {
    group_.push_back(std::move(change));
  } else {
    steps_.push_back({std::move(change)});
  }
}

void Editor::end_undo_group() {
  if (depth_ == 0) return;
  if (--depth_ > 0 || group_.empty()) return;
  steps_.push_back(std::move(group_));
  group_.clear();
}

bool Editor::undo() {
  if (steps_.empty()) return false;
  const std::vector<Change> step = std::move(steps_.back());
  steps_.pop_back();
  for (auto change = step.rbegin(); change != step.rend(); ++change) {
    text_.replace(change->at, change->inserted.size(), change->removed);
    caret_ = change->at + change->removed.size();
  }
  begin_ = end_ = caret_;
  return true;
}

}  // namespace standin
