#include "tidy.h"

#include <cstring>

#include "rewrite.h"

namespace cutcomments {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One line of the input: its content, then its ending (a line feed, with the carriage
// return before it; nothing on a last line without a line feed).
struct Line {
  size_t begin;
  size_t content_end;
  size_t end;
};

// The engine's trace turned into one flag per input byte, and the lines read against it.
class TidyPass {
 public:
  TidyPass(const char* text, size_t len, const std::vector<plugcc::Span>& kept)
      : text_(text), len_(len), kept_(len, 0) {
    for (const plugcc::Span& s : kept) std::memset(kept_.data() + s.begin, 1, s.end - s.begin);
  }

  std::vector<plugcc::Span> run() {
    for (size_t pos = 0; pos < len_;) pos = output_line(pos);
    return std::move(out_);
  }

 private:
  Line line_at(size_t begin) const {
    const void* lf = std::memchr(text_ + begin, '\n', len_ - begin);
    if (lf == nullptr) return Line{begin, len_, len_};  // last line, no line feed
    const auto end = static_cast<size_t>(static_cast<const char*>(lf) - text_) + 1;
    size_t content_end = end - 1;
    if (content_end > begin && text_[content_end - 1] == '\r') --content_end;
    return Line{begin, content_end, end};
  }

  bool all_kept(size_t begin, size_t end) const {
    return std::memchr(kept_.data() + begin, 0, end - begin) == nullptr;
  }

  bool has_kept_code(const Line& line) const {
    for (size_t i = line.begin; i < line.content_end; ++i) {
      if (kept_[i] && !is_blank(text_[i])) return true;
    }
    return false;
  }

  // The input lines up to the next line feed the engine kept make one line of its result.
  // Of those, the last one still holding code carries the ones before it (joined to it by
  // a block comment) and gives the ending; the lines after it held only comments.
  size_t output_line(size_t begin) {
    const Line first = line_at(begin);
    Line carrier = first;
    bool has_code = false;
    for (Line line = first;; line = line_at(line.end)) {
      if (has_kept_code(line)) {
        carrier = line;
        has_code = true;
      }
      const bool feed_kept = line.end > line.content_end && kept_[line.end - 1];
      if (feed_kept || line.end == len_) {
        emit(first.begin, carrier, has_code);
        return line.end;
      }
    }
  }

  void emit(size_t begin, const Line& carrier, bool has_code) {
    if (all_kept(begin, carrier.content_end)) {  // untouched, blank or not: as it was
      append_kept(out_, begin, carrier.end);
      return;
    }
    if (!has_code) return;  // only comments and blanks: the whole line goes
    size_t code_end = begin;  // just past the last kept code byte
    bool removed_after_code = false;
    for (size_t i = begin; i < carrier.content_end; ++i) {
      if (!kept_[i]) {
        removed_after_code = true;
      } else if (!is_blank(text_[i])) {
        code_end = i + 1;
        removed_after_code = false;
      }
    }
    // The blanks before a trailing comment go with it.
    const size_t content_end = removed_after_code ? code_end : carrier.content_end;
    for (size_t i = begin; i < content_end;) {
      const size_t run_begin = i;
      const bool run_kept = kept_[i];
      while (i < content_end && kept_[i] == run_kept) ++i;
      if (run_kept) append_kept(out_, run_begin, i);
    }
    append_kept(out_, carrier.content_end, carrier.end);
  }

  const char* text_;
  size_t len_;
  std::vector<unsigned char> kept_;
  std::vector<plugcc::Span> out_;
};

}  // namespace

std::vector<plugcc::Span> tidy_layout(const char* text, size_t len,
                                      const std::vector<plugcc::Span>& kept) {
  return TidyPass(text, len, kept).run();
}

}  // namespace cutcomments
