#include "editor.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace standin {
namespace {

// Line ends that end in [from, to): every LF, and every CR that no LF follows (the byte after
// `to` counts for a CR at the edge).
size_t line_ends(const std::string& text, size_t from, size_t to) {
  size_t n = 0;
  for (size_t i = from; i < to; ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++n;
    }
  }
  return n;
}

// The line ends an edit at `at` can touch: the one byte before it (a CR an LF may now join or
// leave) to one byte past `end`.
size_t line_ends_around(const std::string& text, size_t at, size_t end) {
  return line_ends(text, at > 0 ? at - 1 : 0, std::min(end + 1, text.size()));
}

// Marker lines from `from` on move by `by` lines (down when positive).
std::map<size_t, uint32_t> shifted(const std::map<size_t, uint32_t>& markers, size_t from,
                                   size_t by, bool down) {
  std::map<size_t, uint32_t> out;
  for (const auto& [line, mask] : markers) {
    const size_t to = line < from ? line : (down ? line + by : line - by);
    out[to] |= mask;
  }
  return out;
}

}  // namespace

void Editor::load(std::string_view text) {
  text_.assign(text);
  anchor_ = caret_ = top_ = 0;
  markers_.clear();
  steps_.clear();
  group_.clear();
  depth_ = 0;
}

size_t Editor::line_count() const { return 1 + line_ends(text_, 0, text_.size()); }

size_t Editor::line_of(size_t pos) const {
  return line_ends(text_, 0, std::min(pos, text_.size()));
}

size_t Editor::line_start(size_t line) const {
  if (line == 0) return 0;
  size_t seen = 0;
  for (size_t i = 0; i < text_.size(); ++i) {
    if (line_ends(text_, i, i + 1) == 1 && ++seen == line) return i + 1;
  }
  return text_.size();
}

void Editor::scroll_to_caret() {
  const size_t line = line_of(caret_);
  if (line < top_) {
    top_ = line;
  } else if (line >= top_ + kVisibleLines) {
    top_ = line - kVisibleLines + 1;
  }
}

void Editor::select(long anchor, long caret) {
  const auto clamp = [this](long p) {
    return p < 0 ? size_t{0} : std::min(static_cast<size_t>(p), text_.size());
  };
  anchor_ = clamp(anchor);
  caret_ = clamp(caret);
  scroll_to_caret();
}

void Editor::go_to(long pos) { select(pos, pos); }

std::string Editor::selected_text() const {
  std::string out = text_.substr(selection_begin(), selection_end() - selection_begin());
  std::replace(out.begin(), out.end(), '\0', ' ');
  return out;
}

void Editor::erase(size_t at, size_t len) {
  const size_t end = at + len;
  const size_t ends_before = line_ends_around(text_, at, end);
  // Only what markers or a scrolled view need: finding a line is a walk from the start.
  const bool lines_matter = !markers_.empty() || top_ > 0;
  const size_t line = lines_matter ? line_of(at) : 0;
  const size_t top_start = top_ > 0 ? line_start(top_) : 0;
  text_.erase(at, len);
  const size_t removed = ends_before - line_ends_around(text_, at, at);

  for (size_t* p : {&anchor_, &caret_}) {
    if (*p >= end) {
      *p -= len;
    } else if (*p > at) {
      *p = at;  // inside the deleted bytes: to where they were
    }
  }
  if (removed == 0) return;
  // The markers of the lines whose ends went join the line where the deletion starts.
  std::map<size_t, uint32_t> merged;
  for (const auto& [l, mask] : markers_) {
    merged[l <= line ? l : (l <= line + removed ? line : l - removed)] |= mask;
  }
  markers_ = std::move(merged);
  if (at < top_start) top_ -= std::min(removed, top_);
}

void Editor::insert(size_t at, std::string_view bytes) {
  const size_t ends_before = line_ends_around(text_, at, at);
  const bool lines_matter = !markers_.empty() || top_ > 0;
  const size_t line = lines_matter ? line_of(at) : 0;
  const bool at_line_start = lines_matter && at == line_start(line);
  const size_t top_start = top_ > 0 ? line_start(top_) : 0;
  text_.insert(at, bytes);
  const size_t added = line_ends_around(text_, at, at + bytes.size()) - ends_before;

  for (size_t* p : {&anchor_, &caret_}) {
    if (*p > at) *p += bytes.size();
  }
  if (added == 0) return;
  // New lines come without markers; at a line's start that line's markers move down with it.
  markers_ = shifted(markers_, at_line_start ? line : line + 1, added, true);
  if (at < top_start) top_ += added;
}

void Editor::replace_selection(std::string_view with) {
  if (!has_selection()) return;
  const size_t begin = selection_begin();
  const size_t len = selection_end() - begin;
  Change change{begin, text_.substr(begin, len), std::string(with)};
  erase(begin, len);
  insert(begin, with);
  anchor_ = caret_ = begin + with.size();
  scroll_to_caret();
  record(std::move(change));
}

void Editor::delete_range(long pos, long len) {
  if (pos < 0 || len <= 0 || static_cast<size_t>(pos) > text_.size() ||
      static_cast<size_t>(len) > text_.size() - static_cast<size_t>(pos)) {
    return;
  }
  const auto at = static_cast<size_t>(pos);
  Change change{at, text_.substr(at, static_cast<size_t>(len)), std::string()};
  erase(at, static_cast<size_t>(len));
  record(std::move(change));
}

void Editor::set_first_visible_line(long line) {
  const size_t last = line_count() - 1;
  top_ = line < 0 ? 0 : std::min(static_cast<size_t>(line), last);
}

void Editor::add_marker(long line, long marker) {
  if (line < 0 || static_cast<size_t>(line) >= line_count() || marker < 0 || marker > 31) return;
  markers_[static_cast<size_t>(line)] |= uint32_t{1} << marker;
}

uint32_t Editor::markers(long line) const {
  if (line < 0) return 0;
  const auto found = markers_.find(static_cast<size_t>(line));
  return found != markers_.end() ? found->second : 0;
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
    erase(change->at, change->inserted.size());
    insert(change->at, change->removed);
    caret_ = change->at + change->removed.size();
  }
  anchor_ = caret_;
  scroll_to_caret();
  return true;
}

}  // namespace standin
