#pragma once
// Whether a rewrite is still the same program: the code token streams of the original and
// of the rewrite, read by the language's own lexer, must be equal. The rewrite is given as
// the stretches of the original it keeps, and is never put together.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/code_lexer.h"
#include "plugins/plug_cut_comments/engine/engine.h"

namespace language {

enum class Cause : uint8_t {
  unknown,
  nested_block,
  backslash_escape,
  rem_marker,
  joined_words,
  lone_carriage_return,
  unclosed_block,
  metacommand,
};

// A comment kept whole because removing it would change the code, as the language reads it.
struct KeptComment {
  size_t begin;  // where it starts in the text
  size_t line;   // its first line, from 1 (lines end at LF, CRLF and a lone CR)
  Cause cause;
};

struct Verdict {
  bool ok = true;
  size_t line = 0;  // when refused: the line of the original (from 1) where the code first differs
  Cause cause = Cause::unknown;
  // When refused: where the code first differs (a position of the original), and the last
  // position before it where both texts were seen to start a line alike.
  size_t at = 0;
  size_t line_start = 0;
  // When the rewrite passes only because these comments were kept whole (keep_whole.h).
  std::vector<KeptComment> kept_whole;
};

// Compares the token streams of `original` and of its stretches `kept` (in order, 0-based,
// half-open). Where the rewrite kept the original as it was, in the same lexer state, only
// the original is lexed. Linear in the original's length and the number of stretches. With
// `threads` above 1 a long text is compared in pieces on that many threads at once.
Verdict verify(std::string_view original, const std::vector<plugcc::Span>& kept,
               size_t threads = 1);

// Below twice the smallest piece a text is compared whole on the caller's thread; above, in
// pieces of at least this (a thread costs less to start than the lexer's time on 64 KiB).
constexpr size_t kSmallestVerifyPiece = size_t{64} << 10;

// The same verdict from pieces of about `piece` bytes, each begun at a line start, compared
// on up to `threads` threads (the caller's own among them) and joined in order; where a
// piece did not in fact begin at a line start of both texts, the piece before is followed
// on into it. At most about three times the work of one whole comparison, however the
// pieces fall.
Verdict verify_in_pieces(std::string_view original, const std::vector<plugcc::Span>& kept,
                         size_t threads, size_t piece);

// The verdict of verify() without the line of a difference (`line` stays 0), which would be
// counted from the text's start: for a caller that goes on from `at` and `line_start`.
Verdict find_difference(std::string_view original, const std::vector<plugcc::Span>& kept,
                        size_t threads);

// The verdict from `pos` on, both texts taken to start a line there (0: their start), on the
// caller's thread; a refusal says where the difference is and the line start before it, not
// its line (0), so that going on difference after difference reads no text twice.
Verdict verify_from(std::string_view original, const std::vector<plugcc::Span>& kept,
                    size_t pos);

// Whether `result`, which is `kept` with the stretches `back` (in order) put back, reads as
// `original`, as verify() would say; for a repair of `kept`, which find_difference() found to
// read as `original` up to its `line_start` (`from`) and verify_from() from the line start
// `to` on (`to` at or past the end: nowhere), with `back` between. Then only what lies between
// is compared, when both texts are shown to start a line at `from` and to stand at a line
// start at `to`; elsewhere, or where comparing the whole text on `threads` threads costs less,
// the whole text is compared again.
bool repair_reads_alike(std::string_view original, const std::vector<plugcc::Span>& kept,
                        const std::vector<plugcc::Span>& back,
                        const std::vector<plugcc::Span>& result, size_t from, size_t to,
                        size_t threads);

// The same verdict, lexing both texts token by token throughout (tests and the fuzzer hold
// the two alike).
Verdict verify_token_by_token(std::string_view original, const std::vector<plugcc::Span>& kept);

// "removing the comments would change the code", and the cause in parentheses when known.
std::string refusal_reason(const Verdict& verdict);

// The cause in parentheses after a blank, as refusal_reason() gives it; empty when unknown.
const char* cause_text(Cause cause);

// The cause a trap of the lexer stands for.
Cause cause_of(Trap trap);

// The line (from 1) of `pos` in `text`: lines end at LF, CRLF and a lone CR, as the lexer
// reads them.
size_t line_of(std::string_view text, size_t pos);

}  // namespace language
