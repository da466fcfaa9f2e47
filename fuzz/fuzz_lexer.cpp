// The language's lexer on any text: no crash; work linear in the input; the same code tokens
// for the text and for the text with every comment replaced by a blank (a comment is a
// separator and nothing else); and the verifier alike with and without its skipping, on
// stretches cut from the input by its own bytes and on those the engine keeps, whole and
// in pieces, and so the recheck of a repair with its whole comparison; and the engine's walk
// in pieces alike with its walk of the whole.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "language/code_lexer.h"
#include "language/verify.h"
#include "plugins/plug_cut_comments/engine/engine.h"
#include "plugins/plug_cut_comments/engine/engine_testing.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;

struct Lexed {
  std::string codes;  // kind and bytes of each code token, one after the other
  std::vector<plugcc::Span> comments;
  uint64_t steps = 0;
};

Lexed lex(std::string_view text) {
  Lexed out;
  language::CodeLexer lexer(text, true);
  language::Token t{};
  while (lexer.next(t)) {
    if (t.kind == language::TokenKind::comment) {
      out.comments.push_back({t.begin, t.end});
      continue;
    }
    out.codes += static_cast<char>('0' + static_cast<int>(t.kind));
    out.codes += std::to_string(t.text.size());
    out.codes += ':';
    out.codes.append(t.text);
  }
  out.steps = lexer.steps();
  return out;
}

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s; input (%zu bytes):", what, text.size());
  for (const char c : text) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

bool same(const language::Verdict& a, const language::Verdict& b) {
  return a.ok == b.ok && a.line == b.line && a.cause == b.cause;
}

void same_verdicts(std::string_view text, const std::vector<plugcc::Span>& kept) {
  const language::Verdict slow = language::verify_token_by_token(text, kept);
  if (!same(language::verify(text, kept), slow)) {
    fail("the verifier's skipping changed its verdict", text);
  }
  // Pieces of a few bytes begin at nearly every line start the rewrite shares.
  const size_t piece = 1 + text.size() % 13;
  if (!same(language::verify_in_pieces(text, kept, 1, piece), slow)) {
    fail("the verifier in pieces changed its verdict", text);
  }
}

// `kept` and `back` together, in order, touching stretches joined.
std::vector<plugcc::Span> joined(std::vector<plugcc::Span> spans,
                                 const std::vector<plugcc::Span>& back) {
  spans.insert(spans.end(), back.begin(), back.end());
  std::sort(spans.begin(), spans.end(),
            [](plugcc::Span a, plugcc::Span b) { return a.begin < b.begin; });
  std::vector<plugcc::Span> out;
  for (const plugcc::Span& s : spans) {
    if (!out.empty() && out.back().end >= s.begin) {
      out.back().end = std::max(out.back().end, s.end);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

// The recheck of a repair, which compares only what lies between the first difference's line
// start and a later line start from which the rewrite reads alike, says what the whole
// comparison says: for stretches put back between the two, each removed one or every other.
void same_repair_verdicts(std::string_view text, const std::vector<plugcc::Span>& kept) {
  const language::Verdict first = language::find_difference(text, kept, 1);
  if (first.ok) return;
  const size_t from = first.line_start;
  std::vector<size_t> ends{text.size()};
  for (size_t p = from + 1, tried = 0; p < text.size() && tried < 4; ++p) {
    if (text[p - 1] != '\n' || (p - from) % 3 != 0) continue;
    ++tried;
    if (language::verify_from(text, kept, p).ok) ends.push_back(p);
  }
  for (const size_t to : ends) {
    std::vector<plugcc::Span> removed;  // what `kept` leaves out of [from, to)
    size_t at = from;
    for (const plugcc::Span& s : kept) {
      if (s.begin > at) removed.push_back({at, std::min(s.begin, to)});
      at = std::max(at, s.end);
      if (at >= to) break;
    }
    if (at < to) removed.push_back({at, to});
    std::erase_if(removed, [](plugcc::Span s) { return s.begin >= s.end; });
    for (int every = 1; every <= 2; ++every) {
      std::vector<plugcc::Span> back;
      for (size_t i = 0; i < removed.size(); i += static_cast<size_t>(every)) {
        back.push_back(removed[i]);
      }
      const std::vector<plugcc::Span> result = joined(kept, back);
      if (language::repair_reads_alike(text, kept, back, result, from, to, 1) !=
          language::verify_token_by_token(text, result).ok) {
        fail("the recheck of a repair changed its verdict", text);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Lexed first = lex(text);
  if (first.steps > 4 * size + 8) fail("more lexer steps than linear", text);

  std::string blanked;
  size_t at = 0;
  for (const plugcc::Span& c : first.comments) {
    blanked.append(text.substr(at, c.begin - at));
    blanked += ' ';
    at = c.end;
  }
  blanked.append(text.substr(at));
  if (lex(blanked).codes != first.codes) fail("comments replaced by blanks give other tokens", text);

  // Stretches: every byte below 0x20 other than a line end, and each tab, ends one.
  std::vector<plugcc::Span> kept;
  size_t begin = 0;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = data[i];
    if ((c < 0x20 && c != '\n' && c != '\r') || c == '\t') {
      if (i > begin) kept.push_back({begin, i});
      begin = i + 1 + (c & 3);
    }
  }
  if (begin < size) kept.push_back({begin, size});
  same_verdicts(text, kept);
  same_repair_verdicts(text, kept);
  // And on what the engine itself keeps; traced in pieces of a few bytes on two threads, it
  // keeps the same.
  if (plugcc::trace_comments(text.data(), size, kept) == plugcc::CutStatus::ok) {
    same_verdicts(text, kept);
    same_repair_verdicts(text, kept);
    std::vector<plugcc::Span> in_pieces;
    plugcc::choose_pieces(1 + size % 17, 2);
    const plugcc::CutStatus status = plugcc::trace_comments(text.data(), size, in_pieces);
    plugcc::choose_pieces(0, 0);
    if (status != plugcc::CutStatus::ok || in_pieces.size() != kept.size() ||
        !std::equal(kept.begin(), kept.end(), in_pieces.begin(),
                    [](plugcc::Span a, plugcc::Span b) {
                      return a.begin == b.begin && a.end == b.end;
                    })) {
      fail("the engine's walk in pieces kept other stretches", text);
    }
  }
  return 0;
}
