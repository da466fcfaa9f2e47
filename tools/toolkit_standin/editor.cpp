#include "editor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "big_memory.h"
#include "in_pieces.h"
#include "plugins/plug_cut_comments/line_ends.h"

namespace standin {
namespace {

// A long copy goes a stretch of this many bytes at a time (a whole number of 64-byte words),
// each read again while it is still in the cache.
constexpr size_t kStretch = size_t{64} << 10;

}  // namespace

void Editor::load(std::string_view text) {
  start_afresh();
  insert(0, text);
  anchor_ = caret_ = 0;
  last_marker_found_ = -1;
  steps_.clear();
  group_ = Step();
  depth_ = 0;
}

std::string Editor::range(size_t from, size_t n) const {
  std::string out;
  out.reserve(n);
  const std::string_view before = first_part();
  if (from < before.size()) out.append(before.substr(from, n));
  if (out.size() < n) {
    out.append(second_part().substr(from + out.size() - before.size(), n - out.size()));
  }
  return out;
}

void Editor::copy_out(size_t from, size_t n, char* out, bool zeros_to_spaces) const {
  const Pieces pieces = pieces_of(n);
  for_each_piece(pieces.count, [&](size_t k) {
    if (!zeros_to_spaces) {
      text_.copy(from + pieces[k].begin, pieces[k].end - pieces[k].begin, out + pieces[k].begin);
      return;
    }
    // A stretch at a time, searched for zero bytes while it is still in the cache.
    for (size_t at = pieces[k].begin; at < pieces[k].end; at += kStretch) {
      const size_t stretch = std::min(kStretch, pieces[k].end - at);
      char* const begin = out + at;
      char* const end = begin + stretch;
      text_.copy(from + at, stretch, begin);
      for (char* p = begin; p < end; ++p) {
        p = static_cast<char*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
        if (p == nullptr) break;
        *p = ' ';
      }
    }
  });
}

void Editor::copy_selected_text(char* out) const {
  copy_out(selection_begin(), selection_end() - selection_begin(), out, true);
}

bool Editor::is_line_start(size_t pos) const {
  if (pos == 0 || pos > size()) return false;
  const char before = text_[pos - 1];
  return before == '\n' || (before == '\r' && (pos == size() || text_[pos] != '\n'));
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
    return p < 0 ? size_t{0} : std::min(static_cast<size_t>(p), size());
  };
  anchor_ = clamp(anchor);
  caret_ = clamp(caret);
  scroll_to_caret();
}

void Editor::go_to(long pos) { select(pos, pos); }

std::string Editor::selected_text() const {
  std::string out(selection_end() - selection_begin(), '\0');
  copy_selected_text(out.data());
  return out;
}

std::string Editor::value() const {
  std::string out = text();
  return out.substr(0, out.find('\0'));
}

void Editor::start_afresh() {  // the control starts its lines afresh, markers and all
  text_.clear();
  lines_.reset();
  markers_.clear();
  anchor_ = caret_ = top_ = 0;
}

void Editor::erase(size_t at, size_t len) {
  if (len == 0) return;
  const size_t end = at + len;
  for (size_t* p : {&anchor_, &caret_}) {
    if (*p >= end) {
      *p -= len;
    } else if (*p > at) {
      *p = at;  // inside the deleted bytes: to where they were
    }
  }
  if (at == 0 && len == size()) {
    start_afresh();
    return;
  }
  // The lines that start inside the deleted bytes (at `at` itself too) lose their starts;
  // `at` may start a line afterwards (a CR no LF follows any more).
  const size_t line = line_of(at);
  const size_t first = at > 0 && lines_.start(line) == at ? line : line + 1;
  const size_t removed = line_of(end) + 1 - first;  // none: the same line, one before `first`
  text_.erase(at, len);
  const bool starts_here = is_line_start(at);
  lines_.replace(
      first, removed, starts_here ? 1 : 0, [&](uint64_t* out) { *out = at; }, uint64_t{0} - len);

  const size_t gone = removed - (starts_here ? 1 : 0);
  if (gone == 0) return;
  // The markers of the lines that went join the line where the deletion starts.
  const size_t into = starts_here ? first : first - 1;
  if (!markers_.empty()) {
    uint32_t mask = markers_[into];
    for (size_t i = 1; i <= gone; ++i) mask |= markers_[into + i];
    markers_[into] = mask;
    markers_.erase(into + 1, gone);
  }
  // The first visible line starts after the deletion's start when it comes after its line.
  if (top_ > line) top_ -= std::min(gone, top_);
}

void Editor::insert(size_t at, std::string_view bytes) {
  if (bytes.empty()) return;
  const size_t line = line_of(at);
  const bool at_line_start = lines_.start(line) == at;
  const bool started_here = at > 0 && at_line_start;
  const size_t n = bytes.size();
  // The bytes are copied and their line starts counted piece by piece on threads; then the
  // starts are written the same way, each piece's from where the pieces before it end.
  const Pieces pieces = pieces_of(n);
  std::array<size_t, kMostPieces + 1> counted{};  // starts before each piece
  text_.insert_filled(at, n, [&](char* out) {
    for_each_piece(pieces.count, [&](size_t k) {
      // A stretch at a time, its line starts counted while its bytes are in the cache.
      size_t starts = 0;
      for (size_t from = pieces[k].begin; from < pieces[k].end; from += kStretch) {
        const size_t to = std::min(from + kStretch, pieces[k].end);
        std::memcpy(out + from, bytes.data() + from, to - from);
        starts += plugcc::count_starts_after(bytes.data(), n, from, to);
      }
      counted[k + 1] = starts;
    });
  });
  for (size_t k = 0; k < pieces.count; ++k) counted[k + 1] += counted[k];

  // The line starts from `at` to the end of the new bytes: each LF, each CR that no LF
  // follows (the byte after the new ones counts for the last).
  const char after = at + n < size() ? text_[at + n] : '\0';
  const bool first_starts = is_line_start(at);
  const bool last_ends = bytes.back() != '\r' || after != '\n';  // else its LF ends the line
  const size_t before = first_starts ? 1 : 0;
  const size_t starts = before + counted[pieces.count] - (last_ends ? 0 : 1);
  const auto write_starts = [&](uint64_t* out) {
    if (first_starts) *out = at;
    for_each_piece(pieces.count, [&](size_t k) {
      uint64_t* into = out + before + counted[k];
      for (size_t word = pieces[k].begin; word < pieces[k].end; word += 64) {
        const size_t span = std::min<size_t>(64, pieces[k].end - word);
        for (uint64_t bits = plugcc::starts_after(bytes.data(), n, word, span); bits != 0;
             bits &= bits - 1) {
          const size_t i = word + static_cast<size_t>(std::countr_zero(bits));
          if (i + 1 < n || last_ends) *into++ = at + i + 1;
        }
      }
    });
  };
  const size_t first = started_here ? line : line + 1;
  lines_.replace(first, started_here ? 1 : 0, starts, write_starts, n);

  for (size_t* p : {&anchor_, &caret_}) {
    if (*p > at) *p += n;
  }
  const size_t added = starts - (started_here ? 1 : 0);
  if (added == 0) return;
  // New lines come without markers; at a line's start that line's markers move down with it.
  if (!markers_.empty()) markers_.insert(at_line_start ? line : line + 1, added, 0u);
  if (top_ > line) top_ += added;  // the first visible line started after `at`
}

void Editor::replace_selection(std::string_view with) {
  if (!has_selection()) return;
  const size_t begin = selection_begin();
  const size_t len = selection_end() - begin;
  if (record(begin, len, with)) {
    start_afresh();
  } else {
    erase(begin, len);
  }
  insert(begin, with);
  anchor_ = caret_ = begin + with.size();
  scroll_to_caret();
}

void Editor::delete_range(long pos, long len) {
  if (pos < 0 || len <= 0 || static_cast<size_t>(pos) > size() ||
      static_cast<size_t>(len) > size() - static_cast<size_t>(pos)) {
    return;
  }
  const auto at = static_cast<size_t>(pos);
  if (record(at, static_cast<size_t>(len), {})) {
    start_afresh();
  } else {
    erase(at, static_cast<size_t>(len));
  }
}

void Editor::set_first_visible_line(long line) {
  const size_t last = line_count() - 1;
  top_ = line < 0 ? 0 : std::min(static_cast<size_t>(line), last);
}

void Editor::add_marker(long line, long marker) {
  if (line < 0 || static_cast<size_t>(line) >= line_count() || marker < 0 || marker > 31) return;
  if (markers_.empty()) markers_.insert(0, line_count(), 0u);
  markers_[static_cast<size_t>(line)] |= uint32_t{1} << marker;
}

void Editor::delete_marker(long line, long marker) {
  if (line < 0 || static_cast<size_t>(line) >= markers_.size() || marker < -1 || marker > 31) {
    return;
  }
  uint32_t& mask = markers_[static_cast<size_t>(line)];
  mask = marker == -1 ? 0 : mask & ~(uint32_t{1} << marker);
}

uint32_t Editor::markers(long line) const {
  if (line < 0 || static_cast<size_t>(line) >= markers_.size()) return 0;
  return markers_[static_cast<size_t>(line)];
}

void Editor::find_marker(long line, uint32_t mask) {
  last_marker_found_ = -1;
  for (size_t i = line < 0 ? 0 : static_cast<size_t>(line); i < markers_.size(); ++i) {
    if ((markers_[i] & mask) != 0) {
      last_marker_found_ = static_cast<long>(i);
      return;
    }
  }
}

bool Editor::record(size_t at, size_t len, std::string_view inserted) {
  if (depth_ == 0) steps_.emplace_back();
  Step& step = depth_ > 0 ? group_ : steps_.back();
  if (depth_ > 0 && inserted.empty() && step.changes.empty() && len < size() &&
      size() >= kBigBlock) {
    // A deletion starting a group in a long text, likely the first of a run: the step's room
    // is taken at once, half the text's length for its bytes and as much for its changes, so
    // that neither is copied as it grows; in fresh memory, which this thread's small writes
    // fill faster than a block kept from a text handed out and read on other threads.
    step.bytes.reserve_fresh(size() / 2);
    step.changes.reserve_fresh(size() / 2 / sizeof(Change));
  }
  // Written where it is kept, not copied there from a record of its own.
  step.changes.insert_filled(step.changes.size(), 1,
                             [&](Change* out) { *out = Change{at, len, inserted.size()}; });
  if (at == 0 && len == size() && step.bytes.empty()) {
    text_.close_gap();
    step.bytes = std::move(text_);
    return true;
  }
  step.bytes.insert_filled(step.bytes.size(), len, [&](char* out) {
    if (len < kBigBlock) {
      text_.copy(at, len, out);  // one of a run of deletions: no pieces to cut
    } else {
      copy_out(at, len, out, false);
    }
  });
  return false;
}

void Editor::end_undo_group() {
  if (depth_ == 0) return;
  if (--depth_ > 0 || group_.changes.empty()) return;
  steps_.push_back(std::move(group_));
  group_ = Step();
}

bool Editor::undo() {
  if (steps_.empty()) return false;
  const Step step = std::move(steps_.back());
  steps_.pop_back();
  size_t end = step.bytes.size();  // the step's bytes are appended only: they lie in one part
  for (size_t i = step.changes.size(); i-- > 0;) {
    const Change change = step.changes[i];
    end -= change.removed;
    erase(change.at, change.inserted);
    insert(change.at, std::string_view(step.bytes.first_part() + end, change.removed));
    caret_ = change.at + change.removed;
  }
  anchor_ = caret_;
  scroll_to_caret();
  return true;
}

}  // namespace standin
