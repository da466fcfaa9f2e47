#include "language/keep_whole.h"

#include <emmintrin.h>

#include <algorithm>

#include "language/code_lexer.h"

namespace language {
namespace {

// A code token of the text, a line end included.
struct CodeToken {
  TokenKind kind;
  size_t begin;
  size_t end;
  Trap trap;
};

// A comment of the text, as the language reads it.
struct Comment {
  size_t begin;
  size_t end;
  Trap trap;
  size_t group;
};

// The first kept stretch that ends past `at`: the kept stretches are in order.
size_t first_kept_past(const std::vector<plugcc::Span>& kept, size_t at) {
  return static_cast<size_t>(
      std::partition_point(kept.begin(), kept.end(),
                           [at](const plugcc::Span& s) { return s.end <= at; }) -
      kept.begin());
}

// A stretch the rewrite leaves out.
struct Removed {
  size_t begin;
  size_t end;
  size_t group;
};

// Comments and removed stretches joined by overlap: they go or stay together.
struct Group {
  bool back = false;     // its stretches go back
  bool removes = false;  // it holds a removed stretch
  Cause cause = Cause::unknown;
};

bool same_token(const Token& t, const CodeToken& want, std::string_view text) {
  if (t.kind != want.kind) return false;
  if (t.kind == TokenKind::line_end) return true;
  return t.text == text.substr(want.begin, want.end - want.begin);
}

// The trap the lexer met in the item it has just read, if any.
Trap trap_of(const CodeLexer& lexer, const Token& token) {
  return lexer.trap() != Trap::none && lexer.trap_state().pos == token.begin ? lexer.trap()
                                                                             : Trap::none;
}

void add_span(std::vector<plugcc::Span>& spans, size_t begin, size_t end) {
  if (begin >= end) return;
  if (!spans.empty() && spans.back().end >= begin) {
    spans.back().end = std::max(spans.back().end, end);
  } else {
    spans.push_back({begin, end});
  }
}

// Repairs the rewrite one window at a time, from a line start on. A window runs from one line
// start to the next at which both texts are sure to start a fresh line: just past a line end
// of the text, outside every comment, that the rewrite keeps. No comment or removed stretch
// reaches over such a line end, so each window is judged on its own: the removed stretches
// that overlap code go back with every comment and stretch joined to them by overlap; then,
// where the rewrite still reads other code in the window, or does not end it at that same
// line start, the one group that alone mends it goes back, or else every group there.
class Windows {
 public:
  Windows(std::string_view text, const std::vector<plugcc::Span>& kept,
          std::vector<plugcc::Span>& back, std::vector<KeptComment>& comments)
      : text_(text), kept_(kept), back_(back), comments_(comments), reader_(text, true) {}

  // Windows from the line start `from` until the first that ends past `past`; where the
  // last one ended.
  size_t run(size_t from, size_t past) {
    reader_.start_line_at(from);
    begin_ = from;
    k_ = first_kept_past(kept_, from);
    Token t{};
    size_t after = from;  // just past the last token or comment
    while (reader_.next(t)) {
      if (line_ends_between(after, t.begin, past)) return begin_;
      after = t.end;
      const Trap trap = trap_of(reader_, t);
      if (t.kind == TokenKind::comment) {
        comments_here_.push_back({t.begin, t.end, trap, 0});
        continue;
      }
      tokens_.push_back({t.kind, t.begin, t.end, trap});
      if (t.kind == TokenKind::line_end && t.end > t.begin && kept_at(t.end - 1)) {
        close(t.end, false);
        if (begin_ > past) return begin_;
      }
    }
    if (line_ends_between(after, text_.size(), past)) return begin_;
    close(text_.size(), true);
    return text_.size();
  }

 private:
  // Blank lines and the line ends of lines that held only comments give no token. True when
  // a window closed there ends past `past`.
  bool line_ends_between(size_t from, size_t to, size_t past) {
    for (size_t q = from; q < to; ++q) {
      const char c = text_[q];
      const bool ends = c == '\n' || (c == '\r' && (q + 1 >= text_.size() || text_[q + 1] != '\n'));
      if (ends && kept_at(q)) {
        close(q + 1, false);
        if (begin_ > past) return true;
      }
    }
    return false;
  }

  // Whether the rewrite keeps the byte at `pos`; asked in increasing order.
  bool kept_at(size_t pos) {
    while (k_ < kept_.size() && kept_[k_].end <= pos) ++k_;
    return k_ < kept_.size() && kept_[k_].begin <= pos;
  }

  // The stretches the rewrite leaves out in [begin_, end), in order.
  void removed_in(size_t end) {
    removed_.clear();
    size_t k = first_kept_past(kept_, begin_);
    size_t at = begin_;
    if (k < kept_.size() && kept_[k].begin <= at) at = kept_[k++].end;
    for (; at < end; ++k) {
      const size_t next = k < kept_.size() ? kept_[k].begin : text_.size();
      if (next > at) removed_.push_back({at, std::min(next, end), 0});
      if (k >= kept_.size()) break;
      at = kept_[k].end;
    }
  }

  // Joins the window's comments and removed stretches that overlap into groups, in one sweep
  // in the order they begin: neither list overlaps itself, so whatever begins before the
  // farthest end so far overlaps the item that reaches there.
  void make_groups() {
    groups_.clear();
    size_t c = 0;
    size_t r = 0;
    size_t group_end = 0;
    while (c < comments_here_.size() || r < removed_.size()) {
      const bool comment = r == removed_.size() ||
                           (c < comments_here_.size() && comments_here_[c].begin < removed_[r].begin);
      const size_t begin = comment ? comments_here_[c].begin : removed_[r].begin;
      const size_t end = comment ? comments_here_[c].end : removed_[r].end;
      if (groups_.empty() || begin >= group_end) {
        groups_.emplace_back();
        group_end = end;
      } else {
        group_end = std::max(group_end, end);
      }
      (comment ? comments_here_[c++].group : removed_[r++].group) = groups_.size() - 1;
    }
    for (const Comment& cm : comments_here_) {
      Group& g = groups_[cm.group];
      if (g.cause == Cause::unknown && cm.trap != Trap::none) g.cause = cause_of(cm.trap);
    }
    // A removed stretch over code goes back whatever else holds.
    size_t i = 0;
    for (const CodeToken& t : tokens_) {
      if (t.kind == TokenKind::line_end) continue;  // its CR, or a moved line: judged below
      while (i < removed_.size() && removed_[i].end <= t.begin) ++i;
      for (size_t j = i; j < removed_.size() && removed_[j].begin < t.end; ++j) {
        Group& g = groups_[removed_[j].group];
        g.back = true;
        if (g.cause == Cause::unknown && t.trap != Trap::none) g.cause = cause_of(t.trap);
      }
    }
    for (const Removed& rm : removed_) groups_[rm.group].removes = true;
  }

  // The rewrite's stretches over the window with the groups marked back, and `also` (a group,
  // or none) put back; and the first kept stretch after the window, so that its end is found.
  std::vector<plugcc::Span> window_kept(size_t end, size_t also) const {
    std::vector<plugcc::Span> local;
    size_t k = first_kept_past(kept_, begin_);
    size_t r = 0;
    for (;;) {
      const bool more_kept = k < kept_.size() && kept_[k].begin < end;
      const bool more_removed = r < removed_.size();
      if (!more_kept && !more_removed) break;
      if (more_removed && (!more_kept || removed_[r].begin < kept_[k].begin)) {
        const Removed& rm = removed_[r++];
        if (groups_[rm.group].back || rm.group == also) add_span(local, rm.begin, rm.end);
      } else {
        add_span(local, kept_[k].begin, kept_[k].end);
        ++k;
      }
    }
    if (k < kept_.size()) add_span(local, kept_[k].begin, kept_[k].end);
    return local;
  }

  static constexpr size_t kNone = SIZE_MAX;
  static constexpr size_t kMostTried = 8;  // groups in one window tried one by one

  void close(size_t end, bool last) {
    removed_in(end);
    if (!removed_.empty()) judge(end, last);
    begin_ = end;
    tokens_.clear();
    comments_here_.clear();
  }

  void judge(size_t end, bool last) {
    make_groups();
    Cause cause = Cause::unknown;
    if (!reads_alike(window_kept(end, kNone), end, last, cause)) {
      std::vector<size_t> open;
      for (const Removed& rm : removed_) {
        if (!groups_[rm.group].back && (open.empty() || open.back() != rm.group)) {
          open.push_back(rm.group);
        }
      }
      size_t blamed = kNone;
      if (open.size() >= 2 && open.size() <= kMostTried) {
        for (const size_t g : open) {
          Cause ignored = Cause::unknown;
          if (reads_alike(window_kept(end, g), end, last, ignored)) {
            blamed = g;
            break;
          }
        }
      }
      for (const size_t g : open) {
        if (blamed != kNone && g != blamed) continue;
        groups_[g].back = true;
        if (groups_[g].cause == Cause::unknown) groups_[g].cause = cause;
      }
    }
    for (const Removed& rm : removed_) {
      if (groups_[rm.group].back) add_span(back_, rm.begin, rm.end);
    }
    for (const Comment& c : comments_here_) {
      const Group& g = groups_[c.group];
      // A comment no removed stretch touched stays as it was; it is not one the rule kept.
      if (g.back && g.removes) comments_.push_back({c.begin, 0, g.cause});
    }
  }

  // Whether the rewrite of the stretches `local` reads the window as the text does.
  bool reads_alike(const std::vector<plugcc::Span>& local, size_t end, bool last,
                   Cause& cause) const {
    CodeLexer rewrite(text_, local);
    rewrite.start_line_at(begin_);
    rewrite.stop_at(last ? SIZE_MAX : end);
    rewrite.give_up_past(last ? SIZE_MAX : end);
    Token t{};
    size_t i = 0;
    while (rewrite.next(t)) {
      if (rewrite.gave_up()) return false;
      if (i == tokens_.size() || !same_token(t, tokens_[i], text_)) {
        if (t.joined && t.kind == TokenKind::word) cause = Cause::joined_words;
        return false;
      }
      ++i;
    }
    if (rewrite.gave_up() || i != tokens_.size()) return false;
    if (last || !rewrite.stopped()) return true;  // the rewrite ends in this window
    const LexState& st = rewrite.state();
    const auto in = std::partition_point(local.begin(), local.end(),
                                         [end](const plugcc::Span& s) { return s.end <= end; });
    const size_t resumes = in == local.end() ? text_.size() : std::max(end, in->begin);
    return st.pos == resumes && !st.line_has_code && st.statement_start && !st.after_other;
  }

  std::string_view text_;
  const std::vector<plugcc::Span>& kept_;
  std::vector<plugcc::Span>& back_;
  std::vector<KeptComment>& comments_;
  CodeLexer reader_;                   // the text, as the language reads it
  std::vector<CodeToken> tokens_;      // the text's code tokens in the window
  std::vector<Comment> comments_here_;  // and its comments
  std::vector<Removed> removed_;
  std::vector<Group> groups_;
  size_t begin_ = 0;  // where the window begins
  size_t k_ = 0;      // the kept stretch kept_at() was last in
};

// `kept` with the stretches `back` (in order, not overlapping) put back. Those that end before
// the first of `back` are copied as they are, at once: a long text's repair is most often
// near its end. A long list is offered huge pages, as the engine's own: its small pages would
// each cost a fault.
std::vector<plugcc::Span> merged(const std::vector<plugcc::Span>& kept,
                                 const std::vector<plugcc::Span>& back) {
  std::vector<plugcc::Span> out;
  out.reserve(kept.size() + back.size());
  plugcc::offer_huge_pages(out.data(), out.capacity() * sizeof(plugcc::Span));
  const auto untouched =
      back.empty() ? kept.end()
                   : std::partition_point(kept.begin(), kept.end(), [&](const plugcc::Span& s) {
                       return s.end < back.front().begin;
                     });
  out.assign(kept.begin(), untouched);
  size_t b = 0;
  for (auto k = untouched; k != kept.end(); ++k) {
    for (; b < back.size() && back[b].begin < k->begin; ++b) add_span(out, back[b].begin, back[b].end);
    add_span(out, k->begin, k->end);
  }
  for (; b < back.size(); ++b) add_span(out, back[b].begin, back[b].end);
  return out;
}

// Whether `text` holds anything the language reads otherwise than the engine's simplified
// rules: a block comment marker (nesting, an unclosed one, words it would join), a backslash
// (an escape in a !"..." literal), a carriage return that no line feed follows, or REM in any
// letter case. Without any, the engine's result keeps the code as it is. 16 bytes a step.
bool may_read_otherwise(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const auto look_closer = [&](const char* q) {
    switch (*q) {
      case '/': return q + 1 < end && q[1] == '\'';
      case '\\': return true;
      case '\r': return q + 1 == end || q[1] != '\n';
      default:  // m or M: the end of "rem"?
        return q - p >= 2 && (q[-1] == 'e' || q[-1] == 'E') && (q[-2] == 'r' || q[-2] == 'R');
    }
  };
  const char* q = p;
  while (end - q >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));  // M is m
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                     _mm_cmpeq_epi8(lower, _mm_set1_epi8('m'))));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask != 0) {
      if (look_closer(q + __builtin_ctz(mask))) return true;
      mask &= mask - 1;
    }
    q += 16;
  }
  for (; q < end; ++q) {
    const char c = *q;
    if ((c == '/' || c == '\\' || c == '\r' || c == 'm' || c == 'M') && look_closer(q)) return true;
  }
  return false;
}

}  // namespace

bool keep_code_whole(std::string_view text, std::vector<plugcc::Span>& kept,
                     std::vector<KeptComment>* comments, size_t threads, size_t* same_before) {
  if (same_before != nullptr) *same_before = kept.size();
  const bool removes_nothing =
      text.empty() || (kept.size() == 1 && kept[0].begin == 0 && kept[0].end == text.size());
  if (removes_nothing || !may_read_otherwise(text)) return false;
  Verdict v = find_difference(text, kept, threads);
  if (v.ok) return false;

  // From each difference the plain comparison finds, the windows from the line start before
  // it on to the first that ends past it; then the comparison again from there.
  std::vector<plugcc::Span> back;
  std::vector<KeptComment> named;
  Windows windows(text, kept, back, named);
  const size_t first_window = v.line_start;
  size_t pos = 0;
  while (!v.ok) {
    pos = windows.run(std::max(v.line_start, pos), v.at);
    if (pos >= text.size()) break;
    v = verify_from(text, kept, pos);
  }
  std::vector<plugcc::Span> result = merged(kept, back);
  // A case the rule does not foresee: remove nothing.
  if (!repair_reads_alike(text, kept, back, result, first_window, pos, threads)) {
    result.assign(1, plugcc::Span{0, text.size()});
    named.clear();
    CodeLexer lexer(text, true);
    Token t{};
    while (lexer.next(t)) {
      if (t.kind == TokenKind::comment) named.push_back({t.begin, 0, Cause::unknown});
    }
  }
  if (comments != nullptr) {
    size_t line = 1;
    size_t at = 0;
    for (KeptComment& c : named) {
      line += line_of(text.substr(at), c.begin - at) - 1;
      at = c.begin;
      c.line = line;
    }
    *comments = std::move(named);
  }
  const size_t shorter = std::min(result.size(), kept.size());
  const size_t same = static_cast<size_t>(
      std::mismatch(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(shorter),
                    kept.begin(),
                    [](const plugcc::Span& a, const plugcc::Span& b) {
                      return a.begin == b.begin && a.end == b.end;
                    })
          .first -
      result.begin());
  const bool changed = same != result.size() || same != kept.size();
  if (same_before != nullptr) *same_before = same;
  kept = std::move(result);
  return changed;
}

plugcc::Span uncut_part(std::string_view text, size_t begin, size_t end) {
  plugcc::Span part{begin, end};
  CodeLexer lexer(text, true);
  Token t{};
  while (lexer.next(t) && t.begin < end) {
    const bool whole_item = t.kind == TokenKind::comment || t.kind == TokenKind::literal ||
                            t.kind == TokenKind::metacommand;
    if (!whole_item) continue;
    if (t.begin < begin && t.end > begin) part.begin = std::max(part.begin, t.end);
    if (t.end > end) part.end = std::min(part.end, t.begin);
  }
  return part;
}

size_t comparing_threads() {
  return std::clamp<size_t>(plugcc::usable_cores(), 1, 12);
}

}  // namespace language
