#include "language/keep_whole.h"

#include <algorithm>

#include "language/code_lexer.h"

namespace language {
namespace {

// A stretch the removal leaves out, and the group of overlapping comments and stretches it
// belongs to.
struct Removed {
  size_t begin;
  size_t end;
  size_t group;
};

// A comment as the language reads it.
struct Comment {
  size_t begin;
  size_t end;
  Trap trap;
  size_t group;
};

// A code token of the text, a line end included.
struct CodeToken {
  TokenKind kind;
  size_t begin;
  size_t end;
};

// What is decided for a group: comments and removed stretches joined by overlap, which go
// or stay together.
struct Group {
  bool back = false;     // its stretches go back
  bool removes = false;  // it holds a removed stretch
  Cause cause = Cause::unknown;
};

std::vector<Removed> removed_stretches(const std::vector<plugcc::Span>& kept, size_t len) {
  std::vector<Removed> removed;
  size_t at = 0;
  for (const plugcc::Span& s : kept) {
    if (s.begin > at) removed.push_back({at, s.begin, 0});
    at = s.end;
  }
  if (at < len) removed.push_back({at, len, 0});
  return removed;
}

// The trap the lexer met in the item it has just read, if any.
Trap trap_of(const CodeLexer& lexer, const Token& token) {
  return lexer.trap() != Trap::none && lexer.trap_state().pos == token.begin ? lexer.trap()
                                                                             : Trap::none;
}

// The comments of `text`, and the removed stretches that overlap code: those go back
// whatever else holds (`cause` says why, when the code holds a trap).
std::vector<Comment> read_comments(std::string_view text, std::vector<Removed>& removed,
                                   std::vector<char>& over_code, std::vector<Cause>& cause) {
  std::vector<Comment> comments;
  CodeLexer lexer(text, true);
  Token t{};
  size_t r = 0;
  while (lexer.next(t)) {
    const Trap trap = trap_of(lexer, t);
    if (t.kind == TokenKind::comment) {
      comments.push_back({t.begin, t.end, trap, 0});
      continue;
    }
    // A line end may lose its carriage return or move with a removed line: the comparison
    // of the windows below judges those.
    if (t.kind == TokenKind::line_end) continue;
    while (r < removed.size() && removed[r].end <= t.begin) ++r;
    for (size_t i = r; i < removed.size() && removed[i].begin < t.end; ++i) {
      over_code[i] = 1;
      if (trap != Trap::none && cause[i] == Cause::unknown) cause[i] = cause_of(trap);
    }
  }
  return comments;
}

// Joins comments and removed stretches that overlap into groups, in one sweep in the order
// they begin: neither list overlaps itself, so whatever begins before the farthest end so
// far overlaps the item that reaches there.
size_t make_groups(std::vector<Comment>& comments, std::vector<Removed>& removed) {
  size_t c = 0;
  size_t r = 0;
  size_t groups = 0;
  size_t group_end = 0;
  while (c < comments.size() || r < removed.size()) {
    const bool comment = r == removed.size() ||
                         (c < comments.size() && comments[c].begin < removed[r].begin);
    const size_t begin = comment ? comments[c].begin : removed[r].begin;
    const size_t end = comment ? comments[c].end : removed[r].end;
    if (groups == 0 || begin >= group_end) {
      ++groups;
      group_end = end;
    } else {
      group_end = std::max(group_end, end);
    }
    (comment ? comments[c++].group : removed[r++].group) = groups - 1;
  }
  return groups;
}

// `kept` with the removed stretches of the groups marked back put back.
std::vector<plugcc::Span> with_groups_back(const std::vector<plugcc::Span>& kept,
                                           const std::vector<Removed>& removed,
                                           const std::vector<Group>& groups) {
  std::vector<plugcc::Span> out;
  out.reserve(kept.size());
  const auto add = [&out](size_t begin, size_t end) {
    if (begin == end) return;
    if (!out.empty() && out.back().end == begin) {
      out.back().end = end;
    } else {
      out.push_back({begin, end});
    }
  };
  size_t k = 0;
  for (const Removed& gap : removed) {
    for (; k < kept.size() && kept[k].begin < gap.begin; ++k) add(kept[k].begin, kept[k].end);
    if (groups[gap.group].back) add(gap.begin, gap.end);
  }
  for (; k < kept.size(); ++k) add(kept[k].begin, kept[k].end);
  return out;
}

bool same_token(const Token& t, const CodeToken& want, std::string_view text) {
  if (t.kind != want.kind) return false;
  if (t.kind == TokenKind::line_end) return true;
  return t.text == text.substr(want.begin, want.end - want.begin);
}

// Compares the rewrite with the text one window at a time. A window runs from one line start
// to the next at which both are sure to start a fresh line: just past a line end of the text,
// outside every comment, that the rewrite keeps. The groups never reach over such a line end,
// so each window is judged on its own: where the rewrite reads other code in it, or does not
// end it at that same line start, every group in it goes back.
class Windows {
 public:
  Windows(std::string_view text, const std::vector<plugcc::Span>& kept,
          const std::vector<Removed>& removed, std::vector<Group>& groups)
      : text_(text), kept_(kept), removed_(removed), groups_(groups), rewrite_(text, kept) {}

  void run() {
    CodeLexer lexer(text_, true);
    Token t{};
    size_t after = 0;  // just past the last token or comment
    while (lexer.next(t)) {
      line_ends_between(after, t.begin);
      after = t.end;
      if (t.kind == TokenKind::comment) continue;
      tokens_.push_back({t.kind, t.begin, t.end});
      if (t.kind == TokenKind::line_end && t.end > t.begin && kept_at(t.end - 1)) {
        close(t.end, false);
      }
    }
    line_ends_between(after, text_.size());
    close(text_.size(), true);
  }

 private:
  // Blank lines and the line ends of lines that held only comments give no token.
  void line_ends_between(size_t from, size_t to) {
    for (size_t q = from; q < to; ++q) {
      const char c = text_[q];
      const bool ends = c == '\n' || (c == '\r' && (q + 1 >= text_.size() || text_[q + 1] != '\n'));
      if (ends && kept_at(q)) close(q + 1, false);
    }
  }

  // Whether the rewrite keeps the byte at `pos`; asked in increasing order.
  bool kept_at(size_t pos) {
    while (k_ < kept_.size() && kept_[k_].end <= pos) ++k_;
    return k_ < kept_.size() && kept_[k_].begin <= pos;
  }

  // Where a rewrite of the stretches `kept` goes on from `pos`: there, or where its next
  // stretch begins.
  size_t rewrite_pos(const std::vector<plugcc::Span>& kept, size_t pos) const {
    const auto in = std::partition_point(kept.begin(), kept.end(),
                                         [pos](const plugcc::Span& s) { return s.end <= pos; });
    return in == kept.end() ? text_.size() : std::max(pos, in->begin);
  }

  void close(size_t end, bool last) {
    Cause cause = Cause::unknown;
    const bool removes = r_ < removed_.size() && removed_[r_].begin < end;
    if (removes && !reads_alike(rewrite_, kept_, end, last, cause)) {
      const size_t first = r_;
      size_t last_removed = r_;
      while (last_removed < removed_.size() && removed_[last_removed].begin < end) ++last_removed;
      // Where one group alone is to blame, it alone goes back; else every group here does.
      const size_t blamed = one_to_blame(first, last_removed, end, last);
      for (size_t i = first; i < last_removed; ++i) {
        Group& group = groups_[removed_[i].group];
        if (blamed != kNone && removed_[i].group != blamed) continue;
        group.back = true;
        if (group.cause == Cause::unknown) group.cause = cause;
      }
    }
    while (r_ < removed_.size() && removed_[r_].begin < end) ++r_;
    begin_ = end;
    tokens_.clear();
  }

  static constexpr size_t kNone = SIZE_MAX;
  static constexpr size_t kMostTried = 8;  // groups in one window tried one by one

  // The one group among the removed stretches [first, last_removed) of the window that, put
  // back alone, makes the window read alike; kNone where there is no such group or too many
  // to try.
  size_t one_to_blame(size_t first, size_t last_removed, size_t end, bool last) {
    std::vector<size_t> tried;
    for (size_t i = first; i < last_removed; ++i) {
      const size_t g = removed_[i].group;
      if (!groups_[g].back && (tried.empty() || tried.back() != g)) tried.push_back(g);
    }
    if (tried.size() < 2 || tried.size() > kMostTried) return kNone;
    // The window's kept stretches, and one past it, so that the window's end is found.
    const auto from = std::partition_point(kept_.begin(), kept_.end(), [this](const plugcc::Span& k) {
      return k.end <= begin_;
    });
    for (const size_t g : tried) {
      std::vector<plugcc::Span> local;
      auto k = from;
      size_t r = first;
      const auto add = [&local](plugcc::Span s) {
        if (!local.empty() && local.back().end == s.begin) {
          local.back().end = s.end;
        } else {
          local.push_back(s);
        }
      };
      while (k != kept_.end() && k->begin < end) {
        while (r < last_removed && removed_[r].begin < k->begin) {
          if (removed_[r].group == g) add({removed_[r].begin, removed_[r].end});
          ++r;
        }
        add(*k++);
      }
      for (; r < last_removed; ++r) {
        if (removed_[r].group == g) add({removed_[r].begin, removed_[r].end});
      }
      if (k != kept_.end()) add(*k);
      CodeLexer probe(text_, local);
      Cause ignored = Cause::unknown;
      if (reads_alike(probe, local, end, last, ignored)) return g;
    }
    return kNone;
  }

  // Whether `rewrite`, a lexer of the stretches `kept`, reads the window as the text does.
  bool reads_alike(CodeLexer& rewrite, const std::vector<plugcc::Span>& kept, size_t end,
                   bool last, Cause& cause) {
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
    return st.pos == rewrite_pos(kept, end) && !st.line_has_code && st.statement_start &&
           !st.after_other;
  }

  std::string_view text_;
  const std::vector<plugcc::Span>& kept_;
  const std::vector<Removed>& removed_;
  std::vector<Group>& groups_;
  CodeLexer rewrite_;
  std::vector<CodeToken> tokens_;  // the text's code tokens in the window
  size_t begin_ = 0;                // where the window begins
  size_t k_ = 0;                    // the kept stretch kept_at() was last in
  size_t r_ = 0;                    // the first removed stretch at or after the window
};

}  // namespace

bool keep_code_whole(std::string_view text, std::vector<plugcc::Span>& kept,
                     std::vector<KeptComment>* comments, size_t threads) {
  const bool removes_nothing =
      text.empty() || (kept.size() == 1 && kept[0].begin == 0 && kept[0].end == text.size());
  if (removes_nothing || verify(text, kept, threads).ok) return false;
  std::vector<Removed> removed = removed_stretches(kept, text.size());

  std::vector<char> over_code(removed.size(), 0);
  std::vector<Cause> code_cause(removed.size(), Cause::unknown);
  std::vector<Comment> read = read_comments(text, removed, over_code, code_cause);
  std::vector<Group> groups(make_groups(read, removed));
  for (const Comment& c : read) {
    Group& g = groups[c.group];
    if (g.cause == Cause::unknown && c.trap != Trap::none) g.cause = cause_of(c.trap);
  }
  for (size_t i = 0; i < removed.size(); ++i) {
    Group& g = groups[removed[i].group];
    g.removes = true;
    if (over_code[i] != 0) g.back = true;
    if (g.cause == Cause::unknown) g.cause = code_cause[i];
  }
  {
    const std::vector<plugcc::Span> first = with_groups_back(kept, removed, groups);
    Windows(text, first, removed, groups).run();
  }
  std::vector<plugcc::Span> result = with_groups_back(kept, removed, groups);
  if (!verify(text, result, threads).ok) {  // a case the rule does not foresee: remove nothing
    for (Group& g : groups) g.back = true;
    result.assign(1, plugcc::Span{0, text.size()});
    if (text.empty()) result.clear();
  }
  if (comments != nullptr) {
    comments->clear();
    size_t line = 1;
    size_t at = 0;
    for (const Comment& c : read) {
      const Group& g = groups[c.group];
      // A comment no removed stretch touched stays as it was; it is not one the rule kept.
      if (!g.back || !g.removes) continue;
      line += line_of(text.substr(at), c.begin - at) - 1;
      at = c.begin;
      comments->push_back({c.begin, line, g.cause});
    }
  }
  kept = std::move(result);
  return true;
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

}  // namespace language
