#include "unified_diff.h"

#include <algorithm>
#include <cstring>

namespace cutcomments {
namespace {

constexpr size_t kContext = 3;

// One step of the line edit script: an original line that stays as it is, or original
// lines [begin, end) that go, replaced by the one line their kept bytes make (none when
// nothing of them is kept).
struct Edit {
  bool same;
  size_t begin;
  size_t end;
  size_t old_lines;
  bool has_new_line;
  size_t first_span;  // the first stretch that may lie in [begin, end)
};

// Walks the original line by line against the kept stretches, giving the edits in order.
// Copies are cheap, so a copy can look ahead for where a hunk ends.
class EditCursor {
 public:
  explicit EditCursor(const Rewrite& rewrite)
      : text_(rewrite.original.data()), len_(rewrite.original.size()), kept_(&rewrite.kept) {}

  bool next(Edit& edit) {
    if (pos_ == len_) return false;
    edit = Edit{false, pos_, pos_, 0, false, span_};
    for (;;) {
      const size_t end = line_end(pos_);
      const size_t span = span_;
      const Keep keep = classify(pos_, end);
      if (keep == Keep::all && edit.old_lines > 0 && !edit.has_new_line) {
        span_ = span;  // the line is read again, as the next edit
        return true;   // the lines gone before it are an edit of their own
      }
      if (keep == Keep::all && edit.old_lines == 0) {
        edit.same = true;
        edit.end = end;
        edit.old_lines = 1;
        pos_ = end;
        return true;
      }
      edit.end = end;
      ++edit.old_lines;
      edit.has_new_line = edit.has_new_line || keep != Keep::none;
      pos_ = end;
      // A kept line feed ends the result's line; so does the end of the text.
      if (pos_ == len_ || (keep != Keep::none && feed_kept(end))) return true;
    }
  }

 private:
  enum class Keep { none, some, all };

  size_t line_end(size_t begin) const {
    const void* lf = std::memchr(text_ + begin, '\n', len_ - begin);
    return lf == nullptr ? len_ : static_cast<size_t>(static_cast<const char*>(lf) - text_) + 1;
  }

  // How much of [begin, end) is kept; moves past the stretches that end within it.
  Keep classify(size_t begin, size_t end) {
    const std::vector<plugcc::Span>& kept = *kept_;
    if (span_ == kept.size() || kept[span_].begin >= end) return Keep::none;
    const bool all = kept[span_].begin <= begin && kept[span_].end >= end;
    last_in_line_ = span_;
    while (last_in_line_ + 1 < kept.size() && kept[last_in_line_ + 1].begin < end) ++last_in_line_;
    span_ = kept[last_in_line_].end > end ? last_in_line_ : last_in_line_ + 1;
    return all ? Keep::all : Keep::some;
  }

  // Whether the line feed ending at `end` is kept, for the line classify() just read.
  bool feed_kept(size_t end) const {
    return text_[end - 1] == '\n' && (*kept_)[last_in_line_].end >= end;
  }

  const char* text_;
  size_t len_;
  const std::vector<plugcc::Span>* kept_;
  size_t pos_ = 0;
  size_t span_ = 0;          // the first stretch that ends after pos_
  size_t last_in_line_ = 0;  // the last stretch that begins in the line classify() read
};

class DiffWriter {
 public:
  DiffWriter(const Rewrite& rewrite, Output& out) : rewrite_(rewrite), out_(out) {}

  void line(char mark, std::string_view text) {
    out_.push_back(mark);
    out_.append(text);
    end_line(text);
  }

  void same(const Edit& e) { line(' ', rewrite_.original.substr(e.begin, e.end - e.begin)); }

  void removed(const Edit& e) {
    const std::string_view old = rewrite_.original.substr(e.begin, e.end - e.begin);
    for (size_t pos = 0; pos < old.size();) {
      const size_t lf = old.find('\n', pos);
      const size_t end = lf == std::string_view::npos ? old.size() : lf + 1;
      line('-', old.substr(pos, end - pos));
      pos = end;
    }
  }

  void added(const Edit& e) {
    if (!e.has_new_line) return;
    out_.push_back('+');
    std::string_view last;
    const std::vector<plugcc::Span>& kept = rewrite_.kept;
    for (size_t i = e.first_span; i < kept.size() && kept[i].begin < e.end; ++i) {
      const size_t begin = std::max(kept[i].begin, e.begin);
      const size_t end = std::min(kept[i].end, e.end);
      if (begin >= end) continue;
      last = rewrite_.original.substr(begin, end - begin);
      out_.append(last);
    }
    end_line(last);
  }

  // `count` edits from `cursor`; within a run of changes the removed lines come first, as
  // diff(1) prints them.
  void edits(EditCursor& cursor, size_t count) {
    Edit e{};
    while (count > 0) {
      EditCursor run = cursor;
      cursor.next(e);
      --count;
      if (e.same) {
        same(e);
        continue;
      }
      removed(e);
      size_t changes = 1;
      for (EditCursor before = cursor; count > 0 && cursor.next(e); before = cursor) {
        if (e.same) {
          cursor = before;
          break;
        }
        removed(e);
        ++changes;
        --count;
      }
      while (changes-- > 0 && run.next(e)) added(e);
    }
  }

  // "@@ -start,count +start,count @@"; a side with no line names the line before the hunk.
  void header(size_t old_before, size_t old_count, size_t new_before, size_t new_count) {
    out_.append("@@ -");
    range(old_before, old_count);
    out_.append(" +");
    range(new_before, new_count);
    out_.append(" @@\n");
  }

 private:
  void end_line(std::string_view text) {
    if (text.empty() || text.back() != '\n') out_.append("\n\\ No newline at end of file\n");
  }

  void range(size_t before, size_t count) {
    out_.append(std::to_string(count == 0 ? before : before + 1));
    if (count != 1) out_.append("," + std::to_string(count));
  }

  const Rewrite& rewrite_;
  Output& out_;
};

size_t new_lines(const Edit& e) { return e.same || e.has_new_line ? 1 : 0; }

}  // namespace

std::string quoted_name(const std::string& path) {
  const bool plain = std::none_of(path.begin(), path.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' || u == 0x7f || c == '"' || c == '\\';
  });
  if (plain) return path;
  std::string quoted = "\"";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\a': escape = "\\a"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      case '\v': escape = "\\v"; break;
      default: break;
    }
    if (escape != nullptr) {
      quoted += escape;
    } else if (u < ' ' || u == 0x7f) {
      const char octal[] = {'\\', static_cast<char>('0' + (u >> 6)),
                            static_cast<char>('0' + ((u >> 3) & 7)),
                            static_cast<char>('0' + (u & 7)), 0};
      quoted += octal;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

void unified_diff(const Rewrite& rewrite, const std::string& path, Output& out) {
  if (!rewrite.changed()) return;
  const std::string name = quoted_name(path);
  out.append("--- " + name + "\n+++ " + name + "\n");
  DiffWriter writer(rewrite, out);
  EditCursor cursor(rewrite);
  Edit before[kContext];  // the last unchanged lines not yet printed, oldest first
  size_t held = 0;
  size_t old_line = 0;  // lines of each side before the cursor
  size_t new_line = 0;
  Edit e{};
  for (EditCursor at = cursor; cursor.next(e); at = cursor) {
    if (e.same) {
      if (held == kContext) {
        std::copy(before + 1, before + kContext, before);
        --held;
      }
      before[held++] = e;
      ++old_line;
      ++new_line;
      continue;
    }
    // A change: look ahead for the last change closer than twice the context to the one
    // before it; the hunk ends a context after that one.
    size_t old_count = e.old_lines;
    size_t new_count = new_lines(e);
    size_t edits = 1;  // from `e` up to the hunk's last change
    size_t gap = 0;    // unchanged lines since the last change
    size_t seen = 1;
    for (Edit next{}; gap <= 2 * kContext && cursor.next(next);) {
      ++seen;
      if (next.same) {
        ++gap;
        continue;
      }
      old_count += gap + next.old_lines;
      new_count += gap + new_lines(next);
      gap = 0;
      edits = seen;
    }
    const size_t trailing = std::min(gap, kContext);
    writer.header(old_line - held, held + old_count + trailing, new_line - held,
                  held + new_count + trailing);
    for (size_t i = 0; i < held; ++i) writer.same(before[i]);
    held = 0;
    cursor = at;
    writer.edits(cursor, edits + trailing);
    old_line += old_count + trailing;
    new_line += new_count + trailing;
  }
}

}  // namespace cutcomments
