#pragma once
// A lexer of the host's language as its compiler reads it, not as the engine's simplified
// comment rules have it: nesting block comments, REM, escapes in !"..." literals,
// metacommands, and a lone carriage return as a line end. It turns a text into its code
// token stream, the part of a program that removing comments must leave alone. It reads
// the text through a list of kept stretches of an original, so a rewrite can be lexed
// without being put together.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/plug_cut_comments/engine/engine.h"

namespace language {

enum class TokenKind : uint8_t {
  word,         // a run of letters, digits, '_', '.', the type suffixes %&!#$ and bytes >= 0x80
  literal,      // "...", !"..." or $"...", prefix and quotes included, byte for byte
  other,        // any other character, one at a time
  other_glued,  // the same, directly behind another such character ("<=" is not "< =")
  metacommand,  // a line comment (' or REM) whose text starts with $: marker to line end
  line_end,     // the end of a line that held code; blank lines give none
  comment,      // only from a lexer asked for comments: marker to line end or closer
};

// What the lexer noticed that the engine's simplified rules read differently; the verifier
// names it when the code changes right there.
enum class Trap : uint8_t {
  none,
  nested_block,             // a block comment with another inside
  backslash_escape,         // \" inside a !"..." literal
  rem_marker,               // a REM comment holding ' or /' or '/
  lone_carriage_return,     // a line comment ended by a carriage return alone
  unclosed_block,           // a block comment the text ends in
  metacommand,              // a metacommand (the engine keeps them; named if one goes)
};

struct Token {
  TokenKind kind;
  bool joined;            // its bytes come from more than one kept stretch
  size_t begin;           // where its first byte is in the original
  size_t end;             // one past its last byte in the original
  std::string_view text;  // its bytes as the lexed text has them (valid until the next token)
  // For comments: where the text after the marker starts and ends (closer excluded).
  size_t body_begin;
  size_t body_end;
};

// The lexer's position and context; two lexers whose states are equal at the same original
// position read what follows alike (used to skip work where a rewrite kept the original).
struct LexState {
  size_t pos = 0;               // original position of the next byte
  bool line_has_code = false;
  bool statement_start = true;  // only blanks and comments since the line start or a ':'
  bool after_other = false;     // the last byte was an "other" token, nothing in between
  bool operator==(const LexState&) const = default;
};

class CodeLexer {
 public:
  // Lexes `original` whole.
  explicit CodeLexer(std::string_view original, bool with_comments = false);
  // Lexes the concatenation of the stretches `kept` of `original` (in order, 0-based,
  // half-open, not overlapping), which must outlive the lexer.
  CodeLexer(std::string_view original, const std::vector<plugcc::Span>& kept,
            bool with_comments = false);
  CodeLexer(const CodeLexer&) = delete;
  CodeLexer& operator=(const CodeLexer&) = delete;

  // The next token into `token`; false at the end of the text, where a last line that held
  // code gets its line end first. An unclosed literal ends at its line end, an unclosed
  // block comment at the end of the text. Also false, with stopped(), where an item would
  // begin at the stop or past it; next() then goes on from there once the stop is moved.
  bool next(Token& token);
  void stop_at(size_t pos) { stop_ = pos; }
  bool stopped() const { return stopped_; }

  // A block comment that would read past `pos` is given up: the lexer jumps to the end of
  // the text and gave_up() says so; what it read is then worth nothing. For work that may
  // turn out not to be needed, so that it stays bounded whatever the text holds.
  void give_up_past(size_t pos) { give_up_ = pos; }
  bool gave_up() const { return gave_up_; }

  // Moves on as next() would, without making tokens, and stops where an item (a comment,
  // literal, line end or run of plain code) begins, before the first one that would read
  // the byte at `limit` or past it, unless `limit` is the end of the text; or at `limit`
  // itself when plain code ends there whatever follows, the byte another text reads after
  // it (`next_in_rewrite`, -1 for none) included. Only for a lexer of a whole text.
  void skim(size_t limit, int next_in_rewrite);

  // From the position, only comments, blanks and line ends that end no line of code, up to
  // exactly `gap_end`, as next() would read them: true and there, or false and nothing
  // moved. When `feed_follows` (a line feed is what comes after the gap in the rewrite),
  // one line end that does end a line of code may be among them, answered by that feed:
  // the lexer then ends past the feed. Only for a lexer of a whole text.
  bool skim_gap(size_t gap_end, bool feed_follows);

  // The last trap met, and the state where the comment or literal holding it began.
  Trap trap() const { return mark_.trap; }
  const LexState& trap_state() const { return mark_.trap_state; }
  // Loop steps so far: the fuzzer holds it linear in the input.
  uint64_t steps() const { return steps_; }

  const LexState& state() const { return mark_.state; }
  // Takes over another lexer's state at an original position at or after its own that lies
  // in one of its stretches (or at the end of one).
  void adopt(const LexState& state);
  // Starts over at `pos` (or where the next stretch begins, when the stretches leave it out),
  // as just after a line end outside every comment, with nothing given up.
  void start_line_at(size_t pos);
  // The end of the run of touching stretches the position lies in, and where the next
  // stretch after that run begins (past the end of the text when there is none).
  size_t run_end() const;
  size_t next_run_begin() const;

 private:
  // Everything next() depends on besides the text.
  struct Mark {
    LexState state;
    size_t span = 0;  // the kept stretch the position lies in
    Trap trap = Trap::none;
    LexState trap_state;
  };

  int peek(size_t ahead);
  int peek_across(size_t rest) const;
  bool at_end();
  bool next_span();
  void skip(size_t count);
  void consume_to(size_t pos);
  size_t span_end() const { return spans_[mark_.span].end; }
  const char* text_end() const { return text_.data() + text_.size(); }
  void finish(Token& token, TokenKind kind, size_t begin, size_t begin_span);
  void line_comment(Token& token, size_t begin, size_t begin_span, size_t marker);
  void block_comment(Token& token, size_t begin, size_t begin_span);
  void literal(Token& token, size_t begin, size_t begin_span, size_t marker, bool escapes);
  void word(Token& token, size_t begin, size_t begin_span);
  void skip_blanks();
  bool rem_here();
  bool skim_item();
  void plain_run(size_t limit);
  void set_trap(Trap trap) {
    mark_.trap = trap;
    mark_.trap_state = item_start_;
  }

  std::string_view text_;
  plugcc::Span whole_;
  const plugcc::Span* spans_;
  size_t span_count_;
  bool with_comments_;
  Mark mark_;
  LexState item_start_;  // where the comment or literal being read began
  bool plain_item_ = false;  // skim's last item was plain code
  size_t reach_ = 0;         // past the bytes an item read to decide, beyond its own, if any
  size_t skim_limit_ = 0;
  bool word_ends_at_limit_ = false;
  bool ends_at_limit(uint8_t last_class) const;
  size_t done_pos_ = 0;   // just past the last byte consumed, and its stretch
  size_t done_span_ = 0;
  unsigned char prev_byte_ = 0;  // the last byte consumed
  uint64_t steps_ = 0;
  size_t stop_ = SIZE_MAX;
  bool stopped_ = false;
  size_t give_up_ = SIZE_MAX;
  bool gave_up_ = false;
  std::string scratch_;
  Token skim_token_{};  // what skim() reads into and drops
};

}  // namespace language
