#include "verify.h"

#include <algorithm>
#include <cstring>

#include "code_lexer.h"

namespace cutcomments {
namespace {

bool same_token(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == TokenKind::line_end) return true;  // LF, CRLF or CR: a line end all the same
  if (!a.joined && !b.joined && a.begin == b.begin && a.end == b.end) return true;  // same bytes
  return a.text == b.text;
}

// Lines end at LF, CRLF and a lone CR, as the lexer has them.
size_t line_of(std::string_view text, size_t pos) {
  size_t line = 1;
  const char* p = text.data();
  const char* const end = text.data() + std::min(pos, text.size());
  for (;;) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* stop = lf == nullptr ? end : lf;
    for (const char* cr = p; (cr = static_cast<const char*>(
                                  std::memchr(cr, '\r', static_cast<size_t>(stop - cr)))) != nullptr;
         ++cr) {
      if (cr + 1 != lf) ++line;  // a lone CR; a CRLF counts at its LF
    }
    if (lf == nullptr) return line;
    ++line;
    p = lf + 1;
  }
}

Cause cause_of(Trap trap) {
  switch (trap) {
    case Trap::nested_block: return Cause::nested_block;
    case Trap::backslash_escape: return Cause::backslash_escape;
    case Trap::rem_marker: return Cause::rem_marker;
    case Trap::lone_carriage_return: return Cause::lone_carriage_return;
    case Trap::unclosed_block: return Cause::unclosed_block;
    case Trap::metacommand: return Cause::metacommand;
    case Trap::none: break;
  }
  return Cause::unknown;
}

// Whether the original's last trap explains a difference at `at`: no code token of the
// original lies between the comment or literal holding the trap and that point (a literal
// or metacommand that is itself the trap may begin there).
bool trap_explains(std::string_view original, const CodeLexer& before, size_t at) {
  if (before.trap() == Trap::none) return false;
  CodeLexer probe(original);
  probe.adopt(before.trap_state());
  const size_t trap_at = before.trap_state().pos;
  Token t{};
  while (probe.next(t) && t.begin < at) {
    if (t.kind != TokenKind::line_end && t.begin != trap_at) return false;
  }
  return true;
}

// The first difference: the token of each text there (a missing one where that text ended).
Verdict refusal(std::string_view original, const CodeLexer& before, bool has_before,
                const Token& token_before, bool has_after, const Token& token_after) {
  Verdict v;
  v.ok = false;
  const size_t before_at = has_before ? token_before.begin : original.size();
  const size_t pos = has_after ? std::min(before_at, token_after.begin) : before_at;
  v.line = line_of(original, pos);
  if (trap_explains(original, before, before_at)) {
    v.cause = cause_of(before.trap());
  } else if (has_after && token_after.joined && token_after.kind == TokenKind::word) {
    v.cause = Cause::joined_words;
  }
  return v;
}

Verdict compare(std::string_view original, const std::vector<plugcc::Span>& kept,
                bool skip_shared) {
  CodeLexer before(original);
  CodeLexer after(original, kept);
  Token a{};
  Token b{};
  for (;;) {
    // Both would read the same bytes from the same state: skim the original alone while
    // what it reads stays inside the stretch the rewrite is in; then cross at once a removed
    // stretch that holds only comments and blanks and leaves the same state behind.
    while (skip_shared && before.state() == after.state()) {
      const size_t shared_end = after.run_end();
      const size_t resume = after.next_run_begin();
      before.skim(shared_end, resume < original.size() ? static_cast<unsigned char>(original[resume]) : -1);
      after.adopt(before.state());
      if (before.state().pos != shared_end || resume > original.size()) break;
      const bool feed = resume < original.size() && original[resume] == '\n';
      if (!before.skim_gap(resume, feed)) break;
      // Where the rewrite is then: at the gap's end, or past its feed when the original
      // ended a line of code inside the gap (each then has one line end, and a new line).
      LexState crossed = after.state();
      crossed.pos = resume;
      if (before.state().pos == resume + 1) {
        crossed = LexState{resume + 1, false, true, false};
      }
      if (!(before.state() == crossed)) break;  // the lockstep below takes it from here
      after.adopt(crossed);
    }
    const bool has_a = before.next(a);
    const bool has_b = after.next(b);
    if (!has_a && !has_b) return Verdict{};
    if (!has_a || !has_b || !same_token(a, b)) return refusal(original, before, has_a, a, has_b, b);
  }
}

}  // namespace

Verdict verify(std::string_view original, const std::vector<plugcc::Span>& kept) {
  return compare(original, kept, true);
}

Verdict verify_token_by_token(std::string_view original, const std::vector<plugcc::Span>& kept) {
  return compare(original, kept, false);
}

std::string refusal_reason(const Verdict& verdict) {
  std::string reason = "removing the comments would change the code";
  switch (verdict.cause) {
    case Cause::unknown: return reason;
    case Cause::nested_block: return reason + " (a nested block comment)";
    case Cause::backslash_escape: return reason + " (a backslash escape in a !\"...\" literal)";
    case Cause::rem_marker: return reason + " (a REM comment holding a comment marker)";
    case Cause::joined_words: return reason + " (two words would be joined)";
    case Cause::lone_carriage_return:
      return reason + " (a line comment ended by a carriage return alone)";
    case Cause::unclosed_block: return reason + " (an unclosed block comment)";
    case Cause::metacommand: return reason + " (a metacommand)";
  }
  return reason;
}

}  // namespace cutcomments
