#include "language/verify.h"

#include <emmintrin.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "language/code_lexer.h"

namespace language {

// Lines end at LF, CRLF and a lone CR, as the lexer has them; a CR right before `pos`
// counts as lone. The feeds and the lone CRs are counted 16 bytes at a time, in byte-wide
// counters that are summed before they can overflow.
size_t line_of(std::string_view text, size_t pos) {
  const char* p = text.data();
  const char* const end = text.data() + std::min(pos, text.size());
  size_t line = 1;
  const __m128i feed = _mm_set1_epi8('\n');
  const __m128i ret = _mm_set1_epi8('\r');
  while (end - p > 16) {  // the byte after the 16 is read too
    __m128i counts = _mm_setzero_si128();
    for (int round = 0; round < 255 && end - p > 16; ++round, p += 16) {  // one a round at most
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
      const __m128i lone = _mm_andnot_si128(_mm_cmpeq_epi8(after, feed), _mm_cmpeq_epi8(bytes, ret));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(bytes, feed));  // a hit is -1
      counts = _mm_sub_epi8(counts, lone);
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    line += static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
            static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
  for (; p < end; ++p) {
    if (*p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'))) ++line;
  }
  return line;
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

namespace {

bool same_token(const Token& a, const Token& b) {
  if (a.kind != b.kind) return false;
  if (a.kind == TokenKind::line_end) return true;  // LF, CRLF or CR: a line end all the same
  if (!a.joined && !b.joined && a.begin == b.begin && a.end == b.end) return true;  // same bytes
  return a.text == b.text;
}

// Whether the original's last trap explains a difference at `at`: no code token of the
// original lies between the comment or literal holding the trap and that point (a literal
// or metacommand that is itself the trap may begin there).
bool trap_explains(std::string_view original, Trap trap, const LexState& trap_state, size_t at) {
  if (trap == Trap::none) return false;
  CodeLexer probe(original);
  probe.adopt(trap_state);
  const size_t trap_at = trap_state.pos;
  Token t{};
  while (probe.next(t) && t.begin < at) {
    if (t.kind != TokenKind::line_end && t.begin != trap_at) return false;
  }
  return true;
}

constexpr size_t kNoStop = SIZE_MAX;

// The two token streams side by side from one position on, as far as a stop and then on
// from there when asked: a text cut into pieces is compared a piece at a time, each piece
// from a line start, and the pieces are joined where both texts are at that line start.
class Lockstep {
 public:
  enum class Outcome {
    same,       // to the end of both texts
    differ,     // the first difference is held
    at_stop,    // both at a line start at the stop, as after a line end there
    past_stop,  // some item runs over the stop: run() goes on to a later one
    gave_up,    // a block comment ran past the point given: the work is worth nothing
  };

  Lockstep(std::string_view original, const std::vector<plugcc::Span>& kept, bool skip_shared)
      : original_(original),
        after_kept_(kept),
        before_(original),
        after_(original, kept),
        skip_shared_(skip_shared) {}

  void start_line_at(size_t pos) {
    before_.start_line_at(pos);
    after_.start_line_at(pos);
    last_line_start_ = before_.state().pos;
  }
  void give_up_past(size_t pos) {
    before_.give_up_past(pos);
    after_.give_up_past(pos);
  }

  Outcome run(size_t stop) {
    before_.stop_at(stop);
    after_.stop_at(stop);
    for (;;) {
      if (skip_shared_ && !has_a_ready_ && !has_b_ready_) skim_shared(stop);
      if (!has_a_ready_) {
        has_a_ = before_.next(a_);
        has_a_ready_ = has_a_ || !before_.stopped();
      }
      if (!has_b_ready_) {
        has_b_ = after_.next(b_);
        has_b_ready_ = has_b_ || !after_.stopped();
      }
      if (before_.gave_up() || after_.gave_up()) return Outcome::gave_up;
      if (!has_a_ready_ || !has_b_ready_) {
        const LexState line_start{stop, false, true, false};
        const bool at_line_start = !has_a_ready_ && !has_b_ready_ &&
                                   before_.state() == line_start && after_.state() == line_start;
        return at_line_start ? Outcome::at_stop : Outcome::past_stop;
      }
      has_a_ready_ = has_b_ready_ = false;
      if (!has_a_ && !has_b_) return Outcome::same;
      if (!has_a_ || !has_b_ || !same_token(a_, b_)) return Outcome::differ;
      note_line_start();
    }
  }

  // After run(stop) ended with both texts stopped: whether each stands where start_line_at()
  // at the stop would have put it, at a line start (the rewrite at the first byte it keeps
  // from there on), so that what follows reads as it would from there.
  bool restarts_at(size_t stop) const {
    if (has_a_ready_ || has_b_ready_) return false;
    CodeLexer fresh(original_, after_kept_);
    fresh.start_line_at(stop);
    return before_.state() == LexState{stop, false, true, false} &&
           after_.state() == fresh.state();
  }

  // The last position where both texts were seen to start a line alike, before what run()
  // compared last.
  size_t last_line_start() const { return last_line_start_; }

  // The original's last trap, if it met one.
  Trap trap() const { return before_.trap(); }
  const LexState& trap_state() const { return before_.trap_state(); }

  // The verdict on the difference held: the token of each text there (a missing one where
  // that text ended). `trap` and `trap_state` stand for the original's last trap when this
  // comparison met none (one met before its start). Without `count_line` the line stays 0:
  // counting it reads the text from its start.
  Verdict refusal(Trap trap, LexState trap_state, bool count_line) const {
    if (before_.trap() != Trap::none) {
      trap = before_.trap();
      trap_state = before_.trap_state();
    }
    Verdict v;
    v.ok = false;
    const size_t before_at = has_a_ ? a_.begin : original_.size();
    const size_t pos = has_b_ ? std::min(before_at, b_.begin) : before_at;
    v.at = pos;
    v.line_start = last_line_start_;
    if (count_line) v.line = line_of(original_, pos);
    if (trap_explains(original_, trap, trap_state, before_at)) {
      v.cause = cause_of(trap);
    } else if (has_b_ && b_.joined && b_.kind == TokenKind::word) {
      v.cause = Cause::joined_words;
    }
    return v;
  }

 private:
  // Both would read the same bytes from the same state: skim the original alone while what
  // it reads stays inside the stretch the rewrite is in (and before the stop); then cross at
  // once a removed stretch that holds only comments and blanks and leaves the same state
  // behind.
  void note_line_start() {
    const LexState& st = before_.state();
    if (!st.line_has_code && st.statement_start && !st.after_other && st == after_.state()) {
      last_line_start_ = st.pos;
    }
  }

  void skim_shared(size_t stop) {
    while (before_.state() == after_.state() && before_.state().pos < stop) {
      note_line_start();
      const size_t run_end = after_.run_end();
      const bool cut = run_end > stop;  // the stop lies inside the stretch: no gap to cross
      const size_t shared_end = cut ? stop : run_end;
      const size_t resume = cut ? stop : after_.next_run_begin();
      before_.skim(shared_end,
                   resume < original_.size() ? static_cast<unsigned char>(original_[resume]) : -1);
      after_.adopt(before_.state());
      if (cut || before_.state().pos != shared_end || resume > original_.size()) return;
      if (resume > stop) return;  // the gap holds the stop: each text stops there
      const bool feed = resume < original_.size() && original_[resume] == '\n';
      if (!before_.skim_gap(resume, feed)) return;
      // Where the rewrite is then: at the gap's end, or past its feed when the original
      // ended a line of code inside the gap (each then has one line end, and a new line).
      LexState crossed = after_.state();
      crossed.pos = resume;
      if (before_.state().pos == resume + 1) {
        crossed = LexState{resume + 1, false, true, false};
      }
      if (!(before_.state() == crossed)) return;  // the lockstep takes it from here
      after_.adopt(crossed);
    }
  }

  std::string_view original_;
  const std::vector<plugcc::Span>& after_kept_;
  CodeLexer before_;
  CodeLexer after_;
  bool skip_shared_;
  // Each text's latest token, and whether it is there (false: that text ended), once
  // `..._ready_`; a text that stopped has none ready.
  Token a_{};
  Token b_{};
  bool has_a_ = false;
  bool has_b_ = false;
  bool has_a_ready_ = false;
  bool has_b_ready_ = false;
  size_t last_line_start_ = 0;
};

Verdict compare(std::string_view original, const std::vector<plugcc::Span>& kept,
                bool skip_shared, bool count_line) {
  Lockstep lockstep(original, kept, skip_shared);
  if (lockstep.run(kNoStop) == Lockstep::Outcome::same) return Verdict{};
  return lockstep.refusal(Trap::none, LexState{}, count_line);
}

// Where pieces begin: the first line start at or after each multiple of `piece` (within the
// piece) that lies inside a kept stretch with the line feed before it, so that the rewrite
// reads the same feed there.
std::vector<size_t> piece_starts(std::string_view original, const std::vector<plugcc::Span>& kept,
                                 size_t piece) {
  std::vector<size_t> starts{0};
  size_t s = 0;
  for (size_t target = piece; target < original.size(); target += piece) {
    const size_t limit = std::min(original.size(), target + piece);
    while (s < kept.size() && kept[s].end <= target + 1) ++s;
    for (size_t t = s; t < kept.size() && kept[t].begin < limit; ++t) {
      const size_t from = std::max(target, kept[t].begin);
      const size_t to = std::min(kept[t].end - 1, limit);  // the feed's line starts inside
      if (from >= to) continue;
      const void* feed = std::memchr(original.data() + from, '\n', to - from);
      if (feed != nullptr) {
        starts.push_back(static_cast<size_t>(static_cast<const char*>(feed) - original.data()) + 1);
        break;
      }
    }
  }
  return starts;
}

// Runs work(i) for every i below `count` on up to `threads` threads, the caller's among them,
// each taking the next item as soon as it is free, a helper from the moment it is started:
// the engine's crew starts all its threads before any takes an item, so that each of twelve
// waited the 0.3 ms the eleven starts took. The caller starts them all (a helper that started
// the next one set up an allocator's arena of its own for it, slower still). Threads the
// system refuses are done without. `work` throws nothing.
void for_each_on_threads(size_t threads, size_t count, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  const auto take = [&] {
    for (size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> helpers;
  // Started with every signal blocked, as the engine's threads are: the process's signals
  // are for the threads that installed their handlers (the host's, or a tool's).
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  const bool masked = pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
  for (size_t t = 1; t < std::min(threads, count) && next.load() < count; ++t) {
    try {
      if (helpers.empty()) helpers.reserve(std::min(threads, count) - 1);
      helpers.emplace_back(take);
    } catch (const std::exception&) {  // system_error, or bad_alloc: fewer threads
      break;
    }
  }
  if (masked) pthread_sigmask(SIG_SETMASK, &before, nullptr);
  take();
  for (std::thread& helper : helpers) helper.join();
}

Verdict in_pieces(std::string_view original, const std::vector<plugcc::Span>& kept,
                  size_t threads, size_t piece, bool count_line) {
  const std::vector<size_t> starts = piece_starts(original, kept, std::max<size_t>(piece, 1));
  const size_t count = starts.size();
  if (count < 2) return compare(original, kept, true, count_line);
  const auto stop_of = [&](size_t i) { return i < count ? starts[i] : kNoStop; };
  // Made here, not on the threads: each thread's first allocation would set up an arena.
  std::vector<std::unique_ptr<Lockstep>> parts(count);
  for (auto& part : parts) part = std::make_unique<Lockstep>(original, kept, true);
  std::vector<Lockstep::Outcome> outcomes(count);
  std::vector<char> compared(count, 0);
  // Each piece is compared as if both texts began a line at its start; where that was so,
  // is known once the piece before has been compared up to it.
  const auto compare_piece = [&](size_t i, bool bounded) {
    Lockstep& part = *parts[i];
    if (i > 0) part.start_line_at(starts[i]);
    // A piece may begin inside a block comment it then takes for code, and open one of its
    // own there that runs on: work past the next piece would most likely be for nothing.
    if (bounded) part.give_up_past(stop_of(i + 2));
    outcomes[i] = part.run(stop_of(i + 1));
    compared[i] = 1;
  };
  for_each_on_threads(threads, count, [&](size_t i) {
    try {
      compare_piece(i, i > 0);
    } catch (...) {
      // Left for the joining below, which compares it again on this thread.
    }
  });

  // Joined in order, from the start of the text: a piece's own comparison counts where the
  // one followed so far reached its start at a line start; elsewhere the one followed goes on.
  Trap trap = Trap::none;  // the original's last trap, in the pieces before
  LexState trap_state{};
  size_t target = 1;  // the piece start the followed comparison goes to
  Lockstep* followed = nullptr;
  Lockstep::Outcome outcome{};
  const auto follow = [&](size_t i) {
    if (compared[i] == 0 || outcomes[i] == Lockstep::Outcome::gave_up) {
      parts[i] = std::make_unique<Lockstep>(original, kept, true);
      compare_piece(i, false);
    }
    followed = parts[i].get();
    outcome = outcomes[i];
    target = i + 1;
  };
  follow(0);
  for (;;) {
    switch (outcome) {
      case Lockstep::Outcome::same:
        return Verdict{};
      case Lockstep::Outcome::differ:
        return followed->refusal(trap, trap_state, count_line);
      case Lockstep::Outcome::at_stop:
        if (followed->trap() != Trap::none) {
          trap = followed->trap();
          trap_state = followed->trap_state();
        }
        follow(target);
        break;
      case Lockstep::Outcome::past_stop:
        followed->give_up_past(kNoStop);
        outcome = followed->run(stop_of(++target));
        break;
      case Lockstep::Outcome::gave_up:  // never from a comparison without a bound
        return compare(original, kept, true, count_line);
    }
  }
}

Verdict whole_verdict(std::string_view original, const std::vector<plugcc::Span>& kept,
                      size_t threads, bool count_line) {
  if (threads < 2 || original.size() < 2 * kSmallestVerifyPiece) {
    return compare(original, kept, true, count_line);
  }
  // About four pieces for each thread, so that a slow piece (a thread that another process
  // holds up) delays no one for long: one piece a thread made the slowest thread's time the
  // whole comparison's. Below a megabyte, a quarter of the text each (at least 64 KiB), on
  // as many threads: compared whole on one, texts of 128 KiB to 1 MiB took one and a half to
  // twice as long, and on 1 MiB more and smaller pieces cost more in threads than they saved.
  const size_t size = original.size();
  const size_t quarter = std::clamp(size / 4, kSmallestVerifyPiece, size_t{256} << 10);
  const size_t piece = std::max(quarter, size / (4 * threads) + 1);
  return in_pieces(original, kept, threads, piece, count_line);
}

}  // namespace

Verdict verify_in_pieces(std::string_view original, const std::vector<plugcc::Span>& kept,
                         size_t threads, size_t piece) {
  return in_pieces(original, kept, threads, piece, true);
}

Verdict verify(std::string_view original, const std::vector<plugcc::Span>& kept,
               size_t threads) {
  return whole_verdict(original, kept, threads, true);
}

Verdict find_difference(std::string_view original, const std::vector<plugcc::Span>& kept,
                        size_t threads) {
  return whole_verdict(original, kept, threads, false);
}

Verdict verify_from(std::string_view original, const std::vector<plugcc::Span>& kept,
                    size_t pos) {
  Lockstep lockstep(original, kept, true);
  lockstep.start_line_at(pos);
  if (lockstep.run(kNoStop) == Lockstep::Outcome::same) return Verdict{};
  return lockstep.refusal(Trap::none, LexState{}, false);
}

// Both texts taken to start a line at `from`: whether they read as the same code up to `to`,
// where both then stand at a line start as if they began a line there (`to` at or past the
// end: to the end of both).
bool reads_alike_between(std::string_view original, const std::vector<plugcc::Span>& kept,
                         size_t from, size_t to) {
  Lockstep lockstep(original, kept, true);
  lockstep.start_line_at(from);
  if (to >= original.size()) return lockstep.run(kNoStop) == Lockstep::Outcome::same;
  const Lockstep::Outcome outcome = lockstep.run(to);
  return (outcome == Lockstep::Outcome::at_stop || outcome == Lockstep::Outcome::past_stop) &&
         lockstep.restarts_at(to);
}

// Before `from` the two rewrites keep the same bytes, and the last of them is a line feed: the
// lexer reads nothing past a line feed to decide what comes before it, so `result` reads as
// `kept` up to there and then starts a line, as `kept` does. From `to` on they keep the same
// bytes again, so `result` reads from a line start there as `kept` does. What lies between is
// compared, and must leave both texts at a line start at `to`.
bool repair_reads_alike(std::string_view original, const std::vector<plugcc::Span>& kept,
                        const std::vector<plugcc::Span>& back,
                        const std::vector<plugcc::Span>& result, size_t from, size_t to,
                        size_t threads) {
  const size_t before = static_cast<size_t>(
      std::partition_point(kept.begin(), kept.end(),
                           [from](const plugcc::Span& s) { return s.begin < from; }) -
      kept.begin());
  const bool after_feed =
      before == 0 || original[std::min(kept[before - 1].end, from) - 1] == '\n';
  const bool between = back.empty() || (back.front().begin >= from && back.back().end <= to);
  const size_t length = std::min(to, original.size()) - std::min(from, original.size());
  if (from <= to && after_feed && between &&
      length <= original.size() / std::max<size_t>(threads, 1) &&
      reads_alike_between(original, result, from, to)) {
    return true;
  }
  return find_difference(original, result, threads).ok;
}

Verdict verify_token_by_token(std::string_view original, const std::vector<plugcc::Span>& kept) {
  return compare(original, kept, false, true);
}

const char* cause_text(Cause cause) {
  switch (cause) {
    case Cause::unknown: return "";
    case Cause::nested_block: return " (a nested block comment)";
    case Cause::backslash_escape: return " (a backslash escape in a !\"...\" literal)";
    case Cause::rem_marker: return " (a REM comment holding a comment marker)";
    case Cause::joined_words: return " (two words would be joined)";
    case Cause::lone_carriage_return: return " (a line comment ended by a carriage return alone)";
    case Cause::unclosed_block: return " (an unclosed block comment)";
    case Cause::metacommand: return " (a metacommand)";
  }
  return "";
}

std::string refusal_reason(const Verdict& verdict) {
  return std::string("removing the comments would change the code") + cause_text(verdict.cause);
}

}  // namespace language
