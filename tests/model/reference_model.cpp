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

  // First position at or after `from` holding `c`; 0 when there is none.
  int64_t find(char c, int64_t from) const {
    for (int64_t p = std::max<int64_t>(from, 1); p <= length(); ++p) {
      if (at(p) == c) return p;
    }
    return 0;
  }

  // First position at or after `from` where the two bytes `a`, `b` start; 0 when none.
  int64_t find_pair(char a, char b, int64_t from) const {
    for (int64_t p = std::max<int64_t>(from, 1); p + 1 <= length(); ++p) {
      if (at(p) == a && at(p + 1) == b) return p;
    }
    return 0;
  }

  // Appends positions `from` to `to` inclusive; nothing when `to` < `from`, never past the end.
  void append(std::string& out, int64_t from, int64_t to) const {
    to = std::min(to, length());
    for (int64_t p = from; p <= to; ++p) out.push_back(at(p));
  }

 private:
  std::string_view bytes_;
};

int64_t last_index(const Map& map) { return static_cast<int64_t>(map.entries.size()) - 1; }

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
    int64_t line_end = text.find('\n', open);
    if (line_end == 0) line_end = text.length() + 1;
    const int64_t close = text.find('"', open + 1);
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

std::string remove_block_comments(std::string_view bytes, const Map& map) {
  const Text text(bytes);
  std::string result;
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
    if (const int32_t end = containing_literal_end(map, probe)) {
      text.append(result, seg_start, end);
      pos = int64_t{end} + 1;
      continue;
    }
    if (!opens) {  // a line comment: kept, and so is everything up to its line feed
      const int64_t lf = text.find('\n', a);
      if (lf == 0) {
        text.append(result, seg_start, text.length());
        return result;
      }
      text.append(result, seg_start, lf - 1);
      pos = lf;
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
  std::string result;
  int64_t pos = 1;
  for (;;) {
    const int64_t seg_start = pos;
    const int64_t q = text.find('\'', pos);
    if (q == 0) {
      text.append(result, seg_start, text.length());
      return result;
    }
    if (const int32_t end = containing_literal_end(map, q)) {
      text.append(result, seg_start, end);
      pos = int64_t{end} + 1;
      continue;
    }
    const int64_t lf = text.find('\n', q);
    int64_t after_blanks = q + 1;
    while (after_blanks <= text.length() &&
           (text.at(after_blanks) == ' ' || text.at(after_blanks) == '\t')) {
      ++after_blanks;
    }
    if (after_blanks <= text.length() && text.at(after_blanks) == '$') {
      // A metacommand: the comment and the line feed before it stay with the segment.
      if (lf == 0) {
        text.append(result, seg_start, text.length());
        return result;
      }
      text.append(result, seg_start, lf - 1);
      pos = lf;
      continue;
    }
    if (q > 1 && text.at(q - 1) == '\n') {
      text.append(result, seg_start, q - 2);
    } else {
      text.append(result, seg_start, q - 1);
    }
    if (lf == 0) return result;
    pos = lf;
  }
}

std::string cut_comments(std::string_view text, Map* middle_map) {
  const Map first = build_map(text);
  const std::string middle = remove_block_comments(text, first);
  const Map second = build_map(middle);
  std::string out = remove_line_comments(middle, second);
  if (middle_map != nullptr) *middle_map = second;
  return out;
}

}  // namespace refmodel
