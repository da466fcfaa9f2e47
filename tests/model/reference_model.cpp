#include "reference_model.h"

#include <algorithm>

namespace refmodel {
namespace {

// The text seen through 1-based positions, each search one byte at a time.
class Text {
 public:
  explicit Text(std::string_view bytes) : bytes_(bytes) {}

  int64_t length() const { return static_cast<int64_t>(bytes_.size()); }
  char at(int64_t p) const { return bytes_[static_cast<size_t>(p - 1)]; }

  // First position at or after `from` and before `before` holding `c`; 0 when there is none.
  int64_t find(char c, int64_t from, int64_t before) const {
    // By 0-based index: the model's hottest loop, with nothing in it but the comparison.
    const size_t end = static_cast<size_t>(std::max<int64_t>(std::min(before - 1, length()), 0));
    for (size_t i = static_cast<size_t>(std::max<int64_t>(from, 1) - 1); i < end; ++i) {
      if (bytes_[i] == c) return static_cast<int64_t>(i) + 1;
    }
    return 0;
  }
  int64_t find(char c, int64_t from) const { return find(c, from, length() + 1); }

  // First position at or after `from` where the two bytes `a`, `b` start; 0 when none.
  int64_t find_pair(char a, char b, int64_t from) const {
    const auto first = static_cast<size_t>(std::max<int64_t>(from, 1) - 1);
    for (size_t i = first; i + 1 < bytes_.size(); ++i) {
      if (bytes_[i] == a && bytes_[i + 1] == b) return static_cast<int64_t>(i) + 1;
    }
    return 0;
  }

  // Appends positions `from` to `to` inclusive; nothing when `to` < `from`, never past the end.
  void append(std::string& out, int64_t from, int64_t to) const {
    to = std::min(to, length());
    if (to < from) return;
    out.append(bytes_.substr(static_cast<size_t>(from - 1), static_cast<size_t>(to - from + 1)));
  }

 private:
  std::string_view bytes_;
};

int64_t last_index(const Map& map) { return static_cast<int64_t>(map.entries.size()) - 1; }

// Appends from `seg_start` up to the line feed at or after `from`, which is left to start the
// next segment, and answers its position; with no line feed, appends the rest and answers 0.
int64_t keep_rest_of_line(const Text& text, std::string& result, int64_t seg_start,
                          int64_t from) {
  const int64_t lf = text.find('\n', from);
  text.append(result, seg_start, lf == 0 ? text.length() : lf - 1);
  return lf;
}

}  // namespace

Map load_state_map() { return Map{std::vector<Entry>(1, Entry{0, 0})}; }

Map build_map(std::string_view bytes) {
  const Text text(bytes);
  Map map{std::vector<Entry>(101, Entry{0, 0})};
  int64_t pos = 1;
  size_t k = 0;
  for (;;) {
    const int64_t open = text.find('"', pos);
    if (open == 0) return map;
    const int64_t close = text.find('"', open + 1);
    // Only a line feed before the next quote can end the literal; a search past that quote
    // would walk a long line of literals once for each of them.
    int64_t line_end = text.find('\n', open, close == 0 ? text.length() + 1 : close);
    if (line_end == 0) line_end = text.length() + 1;
    if (close != 0 && close < line_end) {
      map.entries[k] = Entry{static_cast<int32_t>(open), static_cast<int32_t>(close)};
      pos = close + 1;
    } else {
      map.entries[k] = Entry{static_cast<int32_t>(open), static_cast<int32_t>(line_end)};
      pos = line_end + 1;
      if (close == 0) return map;
    }
    ++k;
    if (static_cast<int64_t>(k) >= last_index(map)) map.entries.resize(map.entries.size() + 10);
  }
}

int32_t containing_literal_end(const Map& map, int64_t p) {
  for (const Entry& e : map.entries) {
    if (e.start <= 0) return 0;
    if (e.start < p && p < e.end) return e.end;
  }
  return 0;  // a map without a final empty entry; a build never leaves one
}

int32_t LiteralLookup::containing_end(int64_t p) {
  while (next_ < map_.entries.size()) {
    const Entry& e = map_.entries[next_];
    if (e.start <= 0) return 0;
    if (p < e.end) return e.start < p ? e.end : 0;
    ++next_;
  }
  return 0;
}

std::string remove_block_comments(std::string_view bytes, const Map& map) {
  const Text text(bytes);
  LiteralLookup literals(map);
  std::string result;
  result.reserve(bytes.size());  // never longer than the text
  int64_t pos = 1;
  for (;;) {
    const int64_t seg_start = pos;
    const int64_t a = text.find('\'', pos);
    if (a == 0) {
      text.append(result, seg_start, text.length());
      return result;
    }
    const bool opens = a - 1 >= pos && text.at(a - 1) == '/';
    const int64_t probe = opens ? a - 1 : a;
    if (const int32_t end = literals.containing_end(probe)) {
      text.append(result, seg_start, end);
      pos = int64_t{end} + 1;
      continue;
    }
    if (!opens) {  // a line comment: kept, and so is everything up to its line feed
      pos = keep_rest_of_line(text, result, seg_start, a);
      if (pos == 0) return result;
      continue;
    }
    const int64_t open = probe;
    const int64_t close = text.find_pair('\'', '/', open);
    if (close == 0) {
      text.append(result, seg_start, text.length());
      return result;
    }
    text.append(result, seg_start, open - 1);
    pos = close + 2;
  }
}

std::string remove_line_comments(std::string_view bytes, const Map& map) {
  const Text text(bytes);
  LiteralLookup literals(map);
  std::string result;
  result.reserve(bytes.size());  // never longer than the text
  int64_t pos = 1;
  for (;;) {
    const int64_t seg_start = pos;
    const int64_t q = text.find('\'', pos);
    if (q == 0) {
      text.append(result, seg_start, text.length());
      return result;
    }
    if (const int32_t end = literals.containing_end(q)) {
      text.append(result, seg_start, end);
      pos = int64_t{end} + 1;
      continue;
    }
    int64_t after_blanks = q + 1;
    while (after_blanks <= text.length() &&
           (text.at(after_blanks) == ' ' || text.at(after_blanks) == '\t')) {
      ++after_blanks;
    }
    if (after_blanks <= text.length() && text.at(after_blanks) == '$') {
      // A metacommand: the comment and the line feed before it stay with the segment.
      pos = keep_rest_of_line(text, result, seg_start, q);
      if (pos == 0) return result;
      continue;
    }
    const int64_t lf = text.find('\n', q);
    if (q > 1 && text.at(q - 1) == '\n') {
      text.append(result, seg_start, q - 2);
    } else {
      text.append(result, seg_start, q - 1);
    }
    if (lf == 0) return result;
    pos = lf;
  }
}

Stages cut_comments_stages(std::string_view text) {
  Stages s;
  s.first_map = build_map(text);
  s.middle = remove_block_comments(text, s.first_map);
  s.middle_map = build_map(s.middle);
  s.result = remove_line_comments(s.middle, s.middle_map);
  return s;
}

std::string cut_comments(std::string_view text, Map* middle_map) {
  Stages s = cut_comments_stages(text);
  if (middle_map != nullptr) *middle_map = std::move(s.middle_map);
  return std::move(s.result);
}

}  // namespace refmodel
