#include "language/code_lexer.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace language {
namespace {

enum ByteClass : uint8_t {
  kOther,
  kBlank,
  kWord,
  kPrefix,  // '!' and '$': part of a word, or the prefix of a literal right before a quote
  kLineFeed,
  kReturn,
  kApostrophe,
  kQuote,
  kSlash,
  kColon,
};

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> c{};
  for (int b = 0; b < 256; ++b) {
    const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    const bool digit = b >= '0' && b <= '9';
    if (letter || digit || b >= 0x80 || b == '_' || b == '.' || b == '%' || b == '&' || b == '#') {
      c[static_cast<size_t>(b)] = kWord;
    }
  }
  c['!'] = kPrefix;
  c['$'] = kPrefix;
  c[' '] = kBlank;
  c['\t'] = kBlank;
  c['\n'] = kLineFeed;
  c['\r'] = kReturn;
  c['\''] = kApostrophe;
  c['"'] = kQuote;
  c['/'] = kSlash;
  c[':'] = kColon;
  return c;
}

constexpr std::array<uint8_t, 256> kClasses = make_classes();

uint8_t class_of(char c) { return kClasses[static_cast<unsigned char>(c)]; }
bool is_blank(int c) { return c == ' ' || c == '\t'; }

// The first byte of [p, end) equal to one of Cs, or end; 16 bytes per step, reading up to
// `readable` (the end of the text, at or past `end`) rather than byte by byte near `end`.
template <char... Cs>
const char* find_any(const char* p, const char* end, const char* readable) {
  while (p < end && readable - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_setzero_si128();
    ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Cs)))), ...);
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return std::min(end, p + __builtin_ctz(mask));
    p += 16;
  }
  for (; p < end; ++p) {
    if (((*p == Cs) || ...)) return p;
  }
  return std::min(p, end);
}

// The bytes equal to one of Cs, found a 64-byte block at a time: one bit per byte, the block
// kept for the next question, since the runs between them are short.
template <char... Cs>
class BlockStops {
 public:
  BlockStops(const char* end, const char* readable) : end_(end), readable_(readable) {}

  // The first stop at or after p, or end.
  const char* next(const char* p) {
    for (;;) {
      if (p >= end_) return end_;
      if (block_ != nullptr && p >= block_ && p < block_ + 64) {
        const uint64_t later = bits_ >> (p - block_);
        if (later != 0) return std::min(end_, p + __builtin_ctzll(later));
        p = block_ + 64;
        continue;
      }
      if (readable_ - p < 64) return find_any<Cs...>(p, end_, readable_);
      block_ = p;
      bits_ = classify(p);
    }
  }

 private:
  static uint64_t classify(const char* p) {
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      __m128i hit = _mm_setzero_si128();
      ((hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(Cs)))), ...);
      bits |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(hit))) << (16 * i);
    }
    return bits;
  }

  const char* end_;
  const char* readable_;
  const char* block_ = nullptr;
  uint64_t bits_ = 0;
};

// What ends a run of plain code: a comment, a literal, a slash, a colon, a line end.
using PlainStops = BlockStops<'\'', '"', '/', ':', '\n', '\r'>;

// The first byte of [p, end) that is not a blank, or end: indentation is long and common.
const char* skip_blank_bytes(const char* p, const char* end) {
  if (p < end && !is_blank(*p)) return p;
  if (p + 1 < end && !is_blank(p[1])) return p + 1;  // mostly one blank between tokens
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                       _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
    const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & 0xffffu;
    if (other != 0) return p + __builtin_ctz(other);
    p += 16;
  }
  while (p < end && is_blank(*p)) ++p;
  return p;
}

}  // namespace

CodeLexer::CodeLexer(std::string_view original, bool with_comments)
    : text_(original),
      whole_{0, original.size()},
      spans_(&whole_),
      span_count_(1),
      with_comments_(with_comments) {}

CodeLexer::CodeLexer(std::string_view original, const std::vector<plugcc::Span>& kept,
                     bool with_comments)
    : text_(original),
      whole_{0, 0},
      spans_(kept.empty() ? &whole_ : kept.data()),
      span_count_(kept.empty() ? 1 : kept.size()),
      with_comments_(with_comments) {
  mark_.state.pos = spans_[0].begin;
}

// Moves past stretches that are used up; true when the text has no byte left.
[[gnu::always_inline]] inline bool CodeLexer::at_end() {
  if (mark_.state.pos < span_end()) return false;
  return next_span();
}

bool CodeLexer::next_span() {
  while (mark_.state.pos >= span_end()) {
    if (mark_.span + 1 >= span_count_) return true;
    ++mark_.span;
    mark_.state.pos = spans_[mark_.span].begin;
  }
  return false;
}

// The byte `ahead` bytes past the position as the text reads, -1 past its end.
[[gnu::always_inline]] inline int CodeLexer::peek(size_t ahead) {
  const size_t at = mark_.state.pos + ahead;
  if (at < span_end()) return static_cast<unsigned char>(text_[at]);
  return peek_across(at - span_end());
}

int CodeLexer::peek_across(size_t rest) const {
  for (size_t s = mark_.span + 1; s < span_count_; ++s) {
    const size_t length = spans_[s].end - spans_[s].begin;
    if (rest < length) return static_cast<unsigned char>(text_[spans_[s].begin + rest]);
    rest -= length;
  }
  return -1;
}

[[gnu::always_inline]] inline void CodeLexer::consume_to(size_t pos) {
  if (pos > mark_.state.pos) prev_byte_ = static_cast<unsigned char>(text_[pos - 1]);
  mark_.state.pos = pos;
  done_pos_ = pos;
  done_span_ = mark_.span;
}

[[gnu::always_inline]] inline void CodeLexer::skip(size_t count) {
  if (mark_.state.pos + count <= span_end()) {
    consume_to(mark_.state.pos + count);
    return;
  }
  while (count > 0 && !at_end()) {
    const size_t step = std::min(count, span_end() - mark_.state.pos);
    consume_to(mark_.state.pos + step);
    count -= step;
  }
}

size_t CodeLexer::next_run_begin() const {
  size_t s = mark_.span;
  while (s + 1 < span_count_ && spans_[s + 1].begin == spans_[s].end) ++s;
  return s + 1 < span_count_ ? spans_[s + 1].begin : text_.size() + 1;
}

size_t CodeLexer::run_end() const {
  size_t s = mark_.span;
  while (s + 1 < span_count_ && spans_[s + 1].begin == spans_[s].end) ++s;
  return spans_[s].end;
}

void CodeLexer::adopt(const LexState& state) {
  mark_.state = state;
  while (mark_.span + 1 < span_count_ && spans_[mark_.span].end < state.pos) ++mark_.span;
}

void CodeLexer::start_line_at(size_t pos) {
  mark_ = Mark{};
  mark_.state.pos = pos;
  const plugcc::Span* in = std::partition_point(
      spans_, spans_ + span_count_, [pos](const plugcc::Span& s) { return s.end <= pos; });
  mark_.span = std::min(static_cast<size_t>(in - spans_), span_count_ - 1);
  // A line start that the stretches leave out: the text goes on where the next one begins.
  if (in != spans_ + span_count_ && pos < in->begin) mark_.state.pos = pos = in->begin;
  gave_up_ = false;
  done_pos_ = pos;
  done_span_ = mark_.span;
  prev_byte_ = '\n';
}

// The token from `begin` (in stretch `begin_span`) to the last byte consumed. Its bytes are
// a view of the original unless stretches with a gap between them hold them.
[[gnu::always_inline]] inline void CodeLexer::finish(Token& token, TokenKind kind, size_t begin,
                                                 size_t begin_span) {
  token.kind = kind;
  token.begin = begin;
  token.end = done_pos_;
  token.joined = false;
  bool contiguous = true;
  for (size_t s = begin_span; s < done_span_; ++s) {  // none, unless the token spans stretches
    if (spans_[s + 1].begin != spans_[s].end) contiguous = false;
  }
  if (contiguous) {
    token.text = std::string_view(text_.data() + begin, done_pos_ - begin);
  } else {
    token.joined = true;
    scratch_.assign(text_.data() + begin, spans_[begin_span].end - begin);
    for (size_t s = begin_span + 1; s < done_span_; ++s) {
      scratch_.append(text_.data() + spans_[s].begin, spans_[s].end - spans_[s].begin);
    }
    scratch_.append(text_.data() + spans_[done_span_].begin, done_pos_ - spans_[done_span_].begin);
    token.text = scratch_;
  }
  if (kind != TokenKind::comment && kind != TokenKind::line_end) {
    mark_.state.line_has_code = true;
    mark_.state.statement_start = false;
    mark_.state.after_other = kind == TokenKind::other || kind == TokenKind::other_glued;
  }
}

void CodeLexer::skip_blanks() {
  while (!at_end()) {
    const char* end = text_.data() + span_end();
    const char* p = skip_blank_bytes(text_.data() + mark_.state.pos, end);
    consume_to(static_cast<size_t>(p - text_.data()));
    if (p < end) return;
  }
}

// At a word that starts a statement: is it REM, followed by a blank, the line end or a
// comment (which stands for a blank)?
bool CodeLexer::rem_here() {
  const int e = peek(1);
  if (e != 'e' && e != 'E') return false;
  const int m = peek(2);
  if (m != 'm' && m != 'M') return false;
  // What follows "rem" decides, not the word: skim() must know it was read.
  reach_ = mark_.state.pos + 4;
  const int after = peek(3);
  if (after != '/') return after == -1 || is_blank(after) || after == '\n' || after == '\r' || after == '\'';
  reach_ = mark_.state.pos + 5;
  return peek(4) == '\'';
}

// From the marker (`marker` bytes: ' or REM) to the line end, which stays for the caller.
// With $ first after blanks it is a metacommand, code byte for byte.
void CodeLexer::line_comment(Token& token, size_t begin, size_t begin_span, size_t marker) {
  const bool rem = marker > 1;
  skip(marker);
  token.body_begin = mark_.state.pos;
  skip_blanks();
  const bool meta = !at_end() && text_[mark_.state.pos] == '$';
  while (!at_end()) {
    const char* start = text_.data() + mark_.state.pos;
    const char* end = text_.data() + span_end();
    // The engine does not know REM: a marker in one is a comment of its own to it.
    const char* hit = rem ? find_any<'\n', '\r', '\''>(start, end, text_end())
                          : find_any<'\n', '\r'>(start, end, text_end());
    consume_to(static_cast<size_t>(hit - text_.data()));
    if (hit == end) continue;
    if (*hit == '\'') {
      set_trap(Trap::rem_marker);
      skip(1);
      continue;
    }
    if (*hit == '\r' && peek(1) != '\n' && !rem && !meta) set_trap(Trap::lone_carriage_return);
    break;
  }
  token.body_end = done_pos_;
  if (meta) set_trap(Trap::metacommand);
  finish(token, meta ? TokenKind::metacommand : TokenKind::comment, begin, begin_span);
}

// From "/'" to the "'/" that brings the depth back to 0, or to the end of the text. A marker
// is read left to right, so the apostrophe of "/'" never also closes, nor that of "'/" opens.
void CodeLexer::block_comment(Token& token, size_t begin, size_t begin_span) {
  skip(2);
  token.body_begin = mark_.state.pos;
  token.body_end = text_.size();
  size_t depth = 1;
  bool after_marker = true;  // nothing consumed since the last marker
  for (;;) {
    ++steps_;
    if (at_end()) {  // the end of the text inside the comment
      set_trap(Trap::unclosed_block);
      token.body_end = done_pos_;
      break;
    }
    if (mark_.state.pos > give_up_) {
      gave_up_ = true;
      mark_.span = span_count_ - 1;
      consume_to(spans_[mark_.span].end);
      token.kind = TokenKind::comment;  // unfinished: nothing will read it
      token.text = {};
      return;
    }
    const char* start = text_.data() + mark_.state.pos;
    const size_t search_end = give_up_ < span_end() ? give_up_ + 1 : span_end();
    const char* end = text_.data() + search_end;
    const void* found = std::memchr(start, '\'', static_cast<size_t>(end - start));
    if (found == nullptr) {
      consume_to(search_end);
      after_marker = false;
      continue;
    }
    const char* hit = static_cast<const char*>(found);
    unsigned char before = 0;
    if (hit > start) {
      before = static_cast<unsigned char>(hit[-1]);
    } else if (!after_marker) {
      before = prev_byte_;
    }
    const size_t at = static_cast<size_t>(hit - text_.data());
    consume_to(at + 1);
    after_marker = false;
    if (before == '/') {
      if (++depth == 2) set_trap(Trap::nested_block);
      after_marker = true;
    } else if (peek(0) == '/') {
      skip(1);
      after_marker = true;
      if (--depth == 0) {
        token.body_end = at;
        break;
      }
    }
  }
  finish(token, TokenKind::comment, begin, begin_span);
}

// From its prefix or quote to the closing quote, or up to the line end that leaves it open.
// A doubled quote is a quote inside; with `escapes`, so is \" and \\ is a backslash.
void CodeLexer::literal(Token& token, size_t begin, size_t begin_span, size_t marker,
                        bool escapes) {
  skip(marker);
  while (!at_end()) {
    const char* start = text_.data() + mark_.state.pos;
    const char* end = text_.data() + span_end();
    const char* hit = escapes ? find_any<'"', '\n', '\r', '\\'>(start, end, text_end())
                              : find_any<'"', '\n', '\r'>(start, end, text_end());
    consume_to(static_cast<size_t>(hit - text_.data()));
    if (hit == end) continue;
    if (*hit == '\n' || *hit == '\r') break;  // left open: the line end is not its own
    skip(1);
    if (*hit == '\\') {
      const int escaped = at_end() ? -1 : static_cast<unsigned char>(text_[mark_.state.pos]);
      if (escaped == '"') set_trap(Trap::backslash_escape);
      if (escaped != -1 && escaped != '\n' && escaped != '\r') skip(1);
      continue;
    }
    if (peek(0) != '"') break;  // the closing quote
    skip(1);                    // a doubled quote
  }
  finish(token, TokenKind::literal, begin, begin_span);
}

void CodeLexer::word(Token& token, size_t begin, size_t begin_span) {
  for (;;) {
    const char* p = text_.data() + mark_.state.pos;
    const char* end = text_.data() + span_end();
    bool stop = false;
    while (p < end) {
      const uint8_t c = class_of(*p);
      if (c == kWord) {
        ++p;
      } else if (c == kPrefix && p + 1 < end) {
        if (p[1] == '"') {
          stop = true;
          break;
        }
        ++p;
      } else if (c == kPrefix) {  // at the end of the stretch: the quote may follow later
        consume_to(static_cast<size_t>(p - text_.data()));
        if (peek(1) == '"') {
          stop = true;
          break;
        }
        ++p;
      } else {
        stop = true;
        break;
      }
    }
    consume_to(static_cast<size_t>(p - text_.data()));
    if (stop || at_end()) break;
  }
  finish(token, TokenKind::word, begin, begin_span);
}

// Plain code up to the next byte that may begin a comment or a literal, or a slash: what
// next() would make words, others and blanks of, with the line ends and colons between and
// the state they leave. It reads no byte at `limit` or past it (unless that is the end of
// the text), and after a line end or colon stops short of a last stretch the limit would
// cut inside a word, so that skim() can stop there instead.
void CodeLexer::plain_run(size_t limit) {
  LexState& st = mark_.state;
  const char* const base = text_.data();
  const char* const end = base + std::min(span_end(), limit);
  const bool cut_by_limit = limit < span_end();
  bool folded = false;
  const char* p = base + st.pos;
  PlainStops stops(end, text_end());
  for (;;) {
    const char* stop = stops.next(p);
    if (stop > p && stop < end && *stop == '"' && class_of(stop[-1]) == kPrefix) {
      --stop;  // !"..." or $"...": the prefix begins the literal
    }
    if (stop > p) {
      const uint8_t last = class_of(stop[-1]);
      if (stop == end && cut_by_limit && folded && !ends_at_limit(last)) return;
      if (!st.line_has_code || st.statement_start) {
        for (const char* q = p; q < stop; ++q) {
          if (!is_blank(*q)) {
            st.line_has_code = true;
            st.statement_start = false;
            break;
          }
        }
      }
      st.after_other = last == kOther;
      consume_to(static_cast<size_t>(stop - base));
    }
    if (stop == end) return;
    const char c = *stop;
    if (c != '\n' && c != '\r' && c != ':') return;  // the next item's own
    size_t after = static_cast<size_t>(stop - base) + 1;
    if (c == '\r' && base + after < end && base[after] == '\n') ++after;
    if (base + after >= end) return;  // a CR's feed, or what follows, is the limit's side
    consume_to(after);
    folded = true;
    st.statement_start = true;
    st.line_has_code = c == ':';
    st.after_other = c == ':';
    p = skip_blank_bytes(base + after, end);  // a statement's first word may be REM
    if (p > base + after) {
      consume_to(static_cast<size_t>(p - base));
      st.after_other = false;
    }
    if (p == end || *p == 'r' || *p == 'R') return;
  }
}

// One item of skim(); false at the end of the text.
bool CodeLexer::skim_item() {
  ++steps_;
  LexState& st = mark_.state;
  if (at_end()) return false;
  Token& token = skim_token_;
  const size_t begin = st.pos;
  const char c = text_[begin];
  item_start_ = st;
  plain_item_ = false;
  switch (class_of(c)) {
    case kLineFeed:
    case kReturn:
      skip(1);
      if (c == '\r' && peek(0) == '\n') skip(1);
      st.line_has_code = false;
      st.statement_start = true;
      st.after_other = false;
      return true;
    case kApostrophe:
      line_comment(token, begin, 0, 1);
      if (token.kind == TokenKind::comment) st.after_other = false;
      return true;
    case kQuote:
      literal(token, begin, 0, 1, false);
      return true;
    case kPrefix:
      if (peek(1) == '"') {
        literal(token, begin, 0, 2, c == '!');
        return true;
      }
      break;
    case kSlash:
      if (peek(1) == '\'') {
        block_comment(token, begin, 0);
        st.after_other = false;
        return true;
      }
      skip(1);
      st.line_has_code = true;
      st.statement_start = false;
      st.after_other = true;
      return true;
    case kColon:
      skip(1);
      st.line_has_code = true;
      st.statement_start = true;
      st.after_other = true;
      return true;
    default:
      break;
  }
  if (st.statement_start) {  // blanks, then perhaps REM
    skip_blanks();
    if (at_end()) return true;
    const char first = text_[st.pos];
    if ((first == 'r' || first == 'R') && rem_here()) {
      item_start_ = st;
      line_comment(token, st.pos, 0, 3);
      if (token.kind == TokenKind::comment) st.after_other = false;
      return true;
    }
    if (is_blank(c)) st.after_other = false;
  }
  plain_run(skim_limit_);
  plain_item_ = true;
  return true;
}

bool CodeLexer::ends_at_limit(uint8_t last_class) const {
  if (last_class == kWord) return word_ends_at_limit_;
  return last_class != kPrefix;
}

void CodeLexer::skim(size_t limit, int next_in_rewrite) {
  const bool to_end = limit >= text_.size();
  skim_limit_ = to_end ? text_.size() : limit;
  // A word may end right at the limit when neither text goes on with a word's byte there.
  const auto goes_on = [](int c) {
    return c >= 0 && (class_of(static_cast<char>(c)) == kWord || class_of(static_cast<char>(c)) == kPrefix);
  };
  word_ends_at_limit_ = !to_end && !goes_on(static_cast<unsigned char>(text_[limit])) &&
                        !goes_on(next_in_rewrite);
  for (;;) {
    const Mark before = mark_;
    reach_ = 0;
    if (!skim_item()) return;
    const size_t pos = mark_.state.pos;
    if (to_end || (pos < limit && reach_ <= limit)) continue;
    // Plain code may end right at the limit when its last byte ends a token whatever
    // follows: its state comes from the bytes before alone.
    const uint8_t last = class_of(static_cast<char>(prev_byte_));
    if (pos == limit && reach_ <= limit && plain_item_ && ends_at_limit(last)) return;
    mark_ = before;
    return;
  }
}

bool CodeLexer::skim_gap(size_t gap_end, bool feed_follows) {
  const Mark start = mark_;
  LexState& st = mark_.state;
  bool owed = false;  // a line end here ended a line of code; the feed after the gap answers it
  bool fits = true;   // nothing met that is not a comment, a blank or such a line end
  while (fits && (st.pos < gap_end || (owed && st.pos == gap_end))) {
    ++steps_;
    const char* const p = text_.data() + st.pos;
    item_start_ = st;
    if (is_blank(*p)) {
      const char* q = skip_blank_bytes(p, text_.data() + gap_end);
      consume_to(static_cast<size_t>(q - text_.data()));
    } else if (*p == '\'') {
      line_comment(skim_token_, st.pos, 0, 1);
      fits = skim_token_.kind == TokenKind::comment;  // a metacommand is code
    } else if (*p == '/' && peek(1) == '\'') {
      block_comment(skim_token_, st.pos, 0);
    } else if (*p == '\n' || *p == '\r') {
      if (st.line_has_code) {
        if (owed || !feed_follows) {
          fits = false;
          break;
        }
        owed = true;
      }
      skip(1);
      if (*p == '\r' && peek(0) == '\n') skip(1);
      st.line_has_code = false;
      st.statement_start = true;
    } else {
      fits = false;  // code or a literal: not for a skim
      break;
    }
    st.after_other = false;
  }
  if (fits && st.pos == gap_end + (owed ? 1 : 0)) return true;
  mark_ = start;
  return false;
}

bool CodeLexer::next(Token& token) {
  LexState& st = mark_.state;
  stopped_ = false;
  for (;;) {
    ++steps_;
    if (at_end()) {  // the end of the text ends its last line
      if (!st.line_has_code) return false;
      st.line_has_code = false;
      token = Token{TokenKind::line_end, false, text_.size(), text_.size(), {}, 0, 0};
      return true;
    }
    if (st.pos >= stop_) {
      stopped_ = true;
      return false;
    }
    const size_t begin = st.pos;
    const size_t begin_span = mark_.span;
    const char c = text_[begin];
    item_start_ = st;
    switch (class_of(c)) {
      case kBlank:
        skip_blanks();
        st.after_other = false;
        continue;
      case kLineFeed:
      case kReturn: {
        skip(1);
        if (c == '\r' && peek(0) == '\n') skip(1);
        const bool had_code = st.line_has_code;
        st.line_has_code = false;
        st.statement_start = true;
        st.after_other = false;
        if (!had_code) continue;  // blank lines collapse
        finish(token, TokenKind::line_end, begin, begin_span);
        return true;
      }
      case kApostrophe:
        line_comment(token, begin, begin_span, 1);
        break;
      case kQuote:
        literal(token, begin, begin_span, 1, false);
        return true;
      case kPrefix:
        if (peek(1) == '"') {
          literal(token, begin, begin_span, 2, c == '!');
          return true;
        }
        word(token, begin, begin_span);
        return true;
      case kSlash:
        if (peek(1) == '\'') {
          block_comment(token, begin, begin_span);
          break;
        }
        skip(1);
        finish(token, st.after_other ? TokenKind::other_glued : TokenKind::other, begin,
               begin_span);
        return true;
      case kWord:
        if (st.statement_start && (c == 'r' || c == 'R') && rem_here()) {
          line_comment(token, begin, begin_span, 3);
          break;
        }
        word(token, begin, begin_span);
        return true;
      default: {
        const bool glued = st.after_other;
        skip(1);
        finish(token, glued ? TokenKind::other_glued : TokenKind::other, begin, begin_span);
        if (c == ':') st.statement_start = true;
        return true;
      }
    }
    // A comment: a separator (shown only when asked for); a metacommand is code.
    if (token.kind == TokenKind::comment) st.after_other = false;
    if (token.kind == TokenKind::metacommand || with_comments_) return true;
  }
}

}  // namespace language
