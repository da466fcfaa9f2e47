#include "keep_rules.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "language/code_lexer.h"
#include "rewrite.h"

namespace cutcomments {

// A compiled pattern. Matching is bounded (PCRE2 keeps its backtracking on the heap and
// stops at the limits), so a long comment cannot run away with time or stack.
struct KeepRules::Pattern {
  std::string source;
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  Pattern() = default;
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;
  ~Pattern() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

namespace {

constexpr uint32_t kMatchLimit = 10'000'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// What the engine took for the comment [begin, end), to be put back for a comment that is
// kept: the comment; for a line comment, the carriage return of its CRLF line end (the
// engine's comment runs to the line feed) and, in the first column of a line but the first,
// the line feed before it. Nothing of a neighbour's: a dropped comment next to it goes
// exactly as the plain run takes it.
plugcc::Span own_removal(std::string_view text, size_t begin, size_t end) {
  if (text[begin] != '\'') return plugcc::Span{begin, end};
  if (begin > 0 && text[begin - 1] == '\n') --begin;
  if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
  return plugcc::Span{begin, end};
}

// Where the line holding `pos` begins (lines end at LF, CRLF and a lone CR).
size_t line_start(std::string_view text, size_t pos) {
  while (pos > 0 && !is_line_end(text[pos - 1])) --pos;
  return pos;
}

}  // namespace

bool KeepRules::add_pattern(const std::string& pattern, std::string& error) {
  auto p = std::make_shared<Pattern>();
  p->source = pattern;
  int code = 0;
  PCRE2_SIZE offset = 0;
  p->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &code,
                          &offset, nullptr);
  if (p->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(code, message, sizeof message);
    error = "--keep '" + pattern + "': " + reinterpret_cast<const char*>(message) +
            " at offset " + std::to_string(offset);
    return false;
  }
  p->context = pcre2_match_context_create(nullptr);
  if (p->context == nullptr) {
    error = "out of memory";
    return false;
  }
  pcre2_set_match_limit(p->context, kMatchLimit);
  pcre2_set_heap_limit(p->context, kHeapLimitKiB);
  patterns_.push_back(std::move(p));
  return true;
}

bool KeepRules::matches(std::string_view text, bool& matched, std::string& error) const {
  matched = false;
  for (const auto& p : patterns_) {
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(p->code, nullptr);
    if (data == nullptr) {
      error = "out of memory";
      return false;
    }
    const int rc = pcre2_match(p->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                               0, data, p->context);
    pcre2_match_data_free(data);
    if (rc >= 0) {
      matched = true;
      return true;
    }
    if (rc != PCRE2_ERROR_NOMATCH) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(rc, message, sizeof message);
      error = "--keep '" + p->source + "' gave up on a comment: " +
              reinterpret_cast<const char*>(message);
      return false;
    }
  }
  return true;
}

bool KeepRules::apply(std::string_view original, std::vector<plugcc::Span>& kept,
                      std::string& error) const {
  if (!any()) return true;
  std::vector<plugcc::Span> added;
  bool in_header = header_;
  size_t header_end = 0;  // past the last comment before the code
  language::CodeLexer lexer(original, true);
  language::Token t{};
  while (lexer.next(t)) {
    if (t.kind == language::TokenKind::line_end || t.kind == language::TokenKind::metacommand) continue;
    if (t.kind != language::TokenKind::comment) {
      if (in_header) {  // the header ends where the first line of code begins
        added.push_back({0, std::max(line_start(original, t.begin), header_end)});
        in_header = false;
      }
      if (patterns_.empty()) break;
      continue;
    }
    if (in_header) header_end = t.end;
    if (in_header || patterns_.empty()) continue;
    bool matched = false;
    if (!matches(original.substr(t.body_begin, t.body_end - t.body_begin), matched, error)) {
      return false;
    }
    if (matched) added.push_back(own_removal(original, t.begin, t.end));
  }
  if (in_header) added.push_back({0, original.size()});  // nothing but comments
  std::sort(added.begin(), added.end(),
            [](const plugcc::Span& a, const plugcc::Span& b) { return a.begin < b.begin; });
  kept = merge_stretches(kept, added);
  return true;
}

namespace {

// Whether stretch `i` begins with a CRLF's feed or touches the one before: up to the first
// such one, putting carriage returns back changes nothing.
bool may_change(std::string_view original, const std::vector<plugcc::Span>& kept, size_t i) {
  const size_t begin = kept[i].begin;
  if (i > 0 && kept[i - 1].end == begin) return true;
  return begin > 0 && original[begin] == '\n' && original[begin - 1] == '\r';
}

// The first stretch of [from, to) that may change, or `to`.
size_t first_change(std::string_view original, const std::vector<plugcc::Span>& kept,
                    size_t from, size_t to) {
  while (from < to && !may_change(original, kept, from)) ++from;
  return from;
}

// The same over all of `kept`, a long list in parts on up to `threads` threads: reading a
// byte of the text at each stretch is what it costs, and a text with LF ends has no hit.
size_t first_change(std::string_view original, const std::vector<plugcc::Span>& kept,
                    size_t threads) {
  constexpr size_t kPart = size_t{1} << 16;
  const size_t count = kept.size();
  if (threads < 2 || count < 2 * kPart) return first_change(original, kept, 0, count);
  const size_t parts = std::min(count / kPart, 2 * threads);
  const auto part_end = [&](size_t part) { return part + 1 == parts ? count : count / parts * (part + 1); };
  std::vector<size_t> hits(parts);
  plugcc::for_each_on_crew(threads, parts, [&](size_t part) {
    hits[part] = first_change(original, kept, count / parts * part, part_end(part));
  });
  for (size_t part = 0; part < parts; ++part) {
    if (hits[part] < part_end(part)) return hits[part];
  }
  return count;
}

}  // namespace

void restore_carriage_returns(std::string_view original, std::vector<plugcc::Span>& kept,
                              size_t threads) {
  const size_t first = first_change(original, kept, threads);
  // In place: a stretch that gets its carriage return back grows by one byte to the left,
  // and joins the one before when that closes the gap.
  size_t out = first;
  size_t gap_begin = first > 0 ? kept[first - 1].end : 0;
  for (size_t i = first; i < kept.size(); ++i) {
    plugcc::Span s = kept[i];
    const size_t feed = s.begin;
    const bool last_kept_return = out > 0 && original[kept[out - 1].end - 1] == '\r';
    if (feed > gap_begin && original[feed] == '\n' && original[feed - 1] == '\r' &&
        !last_kept_return) {
      // The line the kept text before the gap stood on ended at the first feed from the gap.
      const auto* own = static_cast<const char*>(
          std::memchr(original.data() + gap_begin, '\n', feed - gap_begin + 1));
      if (own > original.data() && own[-1] == '\r') --s.begin;
    }
    gap_begin = s.end;
    if (out > 0 && kept[out - 1].end == s.begin) {
      kept[out - 1].end = s.end;
    } else {
      kept[out++] = s;
    }
  }
  kept.resize(out);
}

std::vector<plugcc::Span> merge_stretches(const std::vector<plugcc::Span>& kept,
                                          const std::vector<plugcc::Span>& added) {
  std::vector<plugcc::Span> out;
  out.reserve(kept.size() + added.size());
  const auto take = [&out](const plugcc::Span& s) {
    if (s.begin == s.end) return;
    if (!out.empty() && s.begin <= out.back().end) {
      out.back().end = std::max(out.back().end, s.end);
      return;
    }
    append_kept(out, s.begin, s.end);
  };
  size_t a = 0;
  size_t b = 0;
  while (a < kept.size() || b < added.size()) {
    if (b == added.size() || (a < kept.size() && kept[a].begin <= added[b].begin)) {
      take(kept[a++]);
    } else {
      take(added[b++]);
    }
  }
  return out;
}

}  // namespace cutcomments
