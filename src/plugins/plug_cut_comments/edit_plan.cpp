#include "edit_plan.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "line_ends.h"

namespace plugcc {
namespace {

// What the real editor control was measured to need (8 MiB of typical code and a million
// tiny comments, under Xvfb): one deletion costs about 1.3 us, plus about 12 ns for every
// byte between its start and the start of its line (the toolkit works out the column of each
// change), plus the lines it joins; replacing the whole text costs about 1.3 ns a byte of old
// and new text (more where lines are short). Deleting is chosen while it is estimated to take
// no more than replacing plus a pause no user notices.
constexpr double kNsPerDeletion = 1300;
constexpr double kNsPerColumnByte = 12;
constexpr double kNsPerJoinedLine = 2500;
constexpr double kNsPerReplacedByte = 1.3;

// The starts of the lines of a text after its first, in order: just past each LF, each CR
// that no LF follows, and each CRLF.
class LineStarts {
 public:
  LineStarts(const char* text, size_t len) : text_(text), len_(len), ends_(text, len) {}
  // The next line start, or `len + 1` when there is none.
  size_t next() {
    for (;;) {
      const size_t at = ends_.next();
      if (at >= len_) return len_ + 1;
      if (text_[at] == '\r' && at + 1 < len_ && text_[at + 1] == '\n') continue;  // its LF ends it
      return at + 1;
    }
  }

 private:
  const char* text_;
  size_t len_;
  LineEndScanner ends_;
};

// Lines of `text` that start at or before `pos`, after the first.
int64_t lines_before(const char* text, size_t len, size_t pos) {
  return static_cast<int64_t>(count_starts_after(text, len, 0, std::min(pos, len)));
}

// Line-end bytes, as an estimate: a CRLF counts twice.
size_t line_end_bytes(const char* text, size_t len) {
  return static_cast<size_t>(std::count(text, text + len, '\n') +
                             std::count(text, text + len, '\r'));
}

// Where position `q` of the old text lies in the result: a kept byte where it went, a removed
// one where the stretch that held it was.
size_t map_position(const std::vector<Span>& kept, size_t q) {
  size_t before = 0;
  for (const Span& s : kept) {
    if (q < s.begin) break;
    if (q < s.end) return before + (q - s.begin);
    before += s.end - s.begin;
  }
  return before;
}

// Stretches of the `len`-byte text that `kept` leaves out: one between each two kept ones,
// which never touch, and one before the first and after the last where they leave room.
size_t removed_count(const std::vector<Span>& kept, size_t len) {
  if (kept.empty()) return len > 0 ? 1 : 0;
  return kept.size() - 1 + (kept.front().begin > 0 ? 1 : 0) + (kept.back().end < len ? 1 : 0);
}

// Estimated cost of deleting every removed stretch, given up once it passes `limit_ns`.
double deletion_ns(const char* text, size_t len, const std::vector<Span>& kept,
                   int64_t first_column, double limit_ns, size_t& removed) {
  double ns = 0;
  removed = 0;
  LineStarts starts(text, len);
  size_t line_start = 0;
  size_t next_start = starts.next();
  const auto add = [&](size_t begin, size_t end) {
    if (end <= begin) return;
    ++removed;
    if (ns > limit_ns) return;  // the answer is known; only the count goes on
    while (next_start <= begin) {
      line_start = next_start;
      next_start = starts.next();
    }
    const double column = static_cast<double>(begin - line_start) +
                          (line_start == 0 ? static_cast<double>(first_column) : 0);
    ns += kNsPerDeletion + kNsPerColumnByte * column +
          kNsPerJoinedLine * static_cast<double>(line_end_bytes(text + begin, end - begin));
  };
  size_t at = 0;
  for (const Span& s : kept) {
    add(at, s.begin);
    at = s.end;
  }
  add(at, len);
  return ns;
}

// The first kept stretch from `span` on that does not end at or before `pos`; the bytes of
// those passed are added to `kept_before`. Four at a time where all four are passed: a
// million tiny comments are a million stretches.
size_t pass_kept(const std::vector<Span>& kept, size_t span, size_t pos, size_t& kept_before) {
  const Span* const s = kept.data();
  for (; span + 4 <= kept.size() && s[span + 3].end <= pos; span += 4) {
    kept_before += (s[span].end + s[span + 1].end + s[span + 2].end + s[span + 3].end) -
                   (s[span].begin + s[span + 1].begin + s[span + 2].begin + s[span + 3].begin);
  }
  for (; span < kept.size() && s[span].end <= pos; ++span) kept_before += s[span].end - s[span].begin;
  return span;
}

}  // namespace

LineMap::LineMap(const char* text, size_t len)
    : len_(len), ends_(std::make_unique_for_overwrite<uint64_t[]>(len / 64 + 1)) {
  for (size_t w = 0; w * 64 < len; ++w) ends_[w] = starts_after(text, len, w * 64, 64);
}

void LineMap::new_places(const std::vector<Span>& kept, const char* result, size_t result_len,
                         const std::vector<int32_t>& lines, Places& out) const {
  size_t word = 0;         // the word holding the next line start not yet passed
  int64_t passed = 0;      // line starts in the words before it
  size_t span = 0;         // the first kept stretch that does not end at or before `start`
  size_t kept_before = 0;  // bytes kept before it
  size_t counted_to = 0;   // the result's line starts before here are counted in `new_line`
  int32_t new_line = 0;
  const size_t words = (len_ + 63) / 64;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    size_t start = 0;
    if (lines[i] > 0) {
      const int64_t wanted = lines[i];
      while (word < words && passed + static_cast<int64_t>(count_bits(ends_[word])) < wanted) {
        passed += static_cast<int64_t>(count_bits(ends_[word]));
        ++word;
      }
      if (word == words) break;  // this line and those after it: the result's last
      uint64_t bits = ends_[word];
      for (int64_t n = passed + 1; n < wanted; ++n) bits &= bits - 1;
      start = word * 64 + static_cast<size_t>(std::countr_zero(bits)) + 1;
    }
    span = pass_kept(kept, span, start, kept_before);
    const size_t to = span < kept.size() && kept[span].begin <= start
                          ? kept_before + (start - kept[span].begin)
                          : kept_before;
    if (to > counted_to) {
      new_line += static_cast<int32_t>(count_starts_after(result, result_len, counted_to, to));
      counted_to = to;
    }
    out.lines[i] = new_line;
  }
  out.last = new_line + static_cast<int32_t>(
                            count_starts_after(result, result_len, counted_to, result_len));
  std::fill(out.lines.begin() + static_cast<std::ptrdiff_t>(i), out.lines.end(), out.last);
}

EditPlan plan_edits(const char* text, size_t len, const std::vector<Span>& kept,
                    const char* result, size_t result_len, const PlaceBefore& before) {
  EditPlan plan;
  const double replacement = kNsPerReplacedByte * static_cast<double>(len + result_len);
  const double limit = replacement;
  // Every deletion costs at least its fixed part: where that alone passes the limit, the
  // answer is known without walking the text.
  plan.removed = removed_count(kept, len);
  double deletion = kNsPerDeletion * static_cast<double>(plan.removed);
  if (deletion <= limit) {
    deletion = deletion_ns(text, len, kept, before.first_column, limit, plan.removed);
  }
  plan.delete_stretches = plan.removed > 0 && deletion <= limit;
  plan.deletion_ms = deletion / 1e6;
  plan.replacement_ms = replacement / 1e6;

  const auto old_len = static_cast<int64_t>(len);
  if (before.caret < 0) {
    plan.caret = before.caret;
  } else if (before.caret >= old_len) {
    plan.caret = before.caret - old_len + static_cast<int64_t>(result_len);
  } else {
    plan.caret = static_cast<int64_t>(map_position(kept, static_cast<size_t>(before.caret)));
  }

  // The first visible line: the line that now holds what began that line.
  plan.top_line = before.top_line;
  if (before.top_line <= 0) return plan;  // it starts before the text
  LineStarts starts(text, len);
  size_t top_start = 0;
  for (int64_t line = 0; line < before.top_line && top_start <= len; ++line) {
    top_start = starts.next();
  }
  if (top_start > len) {  // after the text: it moves up by the lines the text lost
    plan.top_line = before.top_line - lines_before(text, len, len) +
                    lines_before(result, result_len, result_len);
    return plan;
  }
  plan.top_line = lines_before(result, result_len, map_position(kept, top_start));
  return plan;
}

}  // namespace plugcc
