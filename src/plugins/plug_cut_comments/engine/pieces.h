#pragma once
// A long text walked in pieces on several threads at once. A piece starts right after a line
// feed, at a byte that is neither an apostrophe (a comment there would take that line feed,
// which the piece before holds) nor a slash (a block comment there could leave an apostrophe
// first on its line). The whole text's walk reaches such a place in the state a fresh walk
// starts in, unless a block comment is open there: a piece that ends inside one is walked
// again with what follows (walk_in_pieces below). So the pieces give exactly one walk's
// results, for at most four walks' work, most of it on all the threads.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine.h"

namespace plugcc {

// Where a piece may start, at or after `from`; `len` when there is no such place.
size_t piece_start_from(const char* text, size_t len, size_t from);

// Where a piece of a pass that knows the literals beforehand may start: as above within
// `reach` bytes of `from`, or else inside a line, at the first byte at or after `from` that
// is neither a line feed, an apostrophe nor a slash, so that no marker stands across the seam.
// A walk there starts in the state the whole walk reaches unless a comment runs on over the
// seam: a piece that ends inside a line comment is walked again with what follows, as one
// that ends inside a block comment is. `len` when there is no such place.
size_t piece_start_near(const char* text, size_t len, size_t from, size_t reach);

struct PieceBounds {
  size_t begin;
  size_t end;
};

// The text cut into pieces of at least `step` bytes each (the last may be shorter), each
// starting where `start_from(at)`, the first place a piece may start at or after `at`, says.
template <class StartFrom>
std::vector<PieceBounds> cut_into_pieces(size_t len, size_t step, StartFrom start_from) {
  std::vector<PieceBounds> pieces;
  for (size_t begin = 0; begin < len;) {
    const size_t end = len - begin <= step ? len : start_from(begin + step);
    pieces.push_back(PieceBounds{begin, end});
    begin = end;
  }
  return pieces;
}
inline std::vector<PieceBounds> cut_into_pieces(const char* text, size_t len, size_t step) {
  return cut_into_pieces(len, step, [&](size_t at) { return piece_start_from(text, len, at); });
}

// The end of a zero-terminated text, found a stretch at a time by one thread while others
// work on what it has passed. A byte is read only once the finder has passed it: no page past
// the terminator is touched, and the others start long before the end is known.
class TextEnd {
 public:
  // `known` bytes from `text` are known to lie before the terminator; the search stops past
  // `limit` bytes, as one for a text too long would.
  TextEnd(const char* text, size_t known, size_t limit)
      : text_(text), limit_(limit), known_(known) {}
  // A text of `len` bytes, its end known already: find() has nothing to do.
  TextEnd(const char* text, size_t len) : text_(text), limit_(len), known_(len), found_(true) {}

  // Finds the end, on one thread, while others wait in readable().
  void find();
  // The bytes known to lie before the terminator once at least `want` are, or once the end
  // is found: then the text's length, or `limit` + 1 for a longer text.
  size_t readable(size_t want) const;
  // Whether the text ends at or before `at`, once that is known.
  bool ends_by(size_t at) const { return readable(at + 1) <= at; }

 private:
  const char* text_;
  size_t limit_;
  std::atomic<size_t> known_;
  std::atomic<bool> found_{false};
};

// While it lives, threads started by the caller start with every signal blocked: the
// process's signals are for the threads that installed their handlers (the host's, or a
// tool's), not for ours.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t before_;
  bool masked_;
};

// Threads started once for a run of several rounds of work, each round handed out item by
// item: starting a thread costs more than a round of joining the pieces' results.
class Crew {
 public:
  // Up to `threads` threads, the caller's among them: fewer when the system gives no more.
  explicit Crew(size_t threads);
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  // The threads there are, the caller's among them.
  size_t size() const { return helpers_.size() + 1; }

  // Runs `work(i)` for every i below `count`, and returns once all are done; what an item
  // throws is thrown from here, after the others are done.
  template <class Work>
  void for_each(size_t count, Work work) {
    const std::function<void(size_t)> each(std::move(work));
    run(count, each);
  }

 private:
  void run(size_t count, const std::function<void(size_t)>& work);
  void serve();
  void take_items(const std::function<void(size_t)>& work, size_t count);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(size_t)>* work_ = nullptr;
  size_t count_ = 0;
  std::atomic<size_t> next_{0};
  size_t round_ = 0;
  size_t busy_ = 0;  // helpers not yet done with this round
  bool stop_ = false;
  std::mutex thrown_mutex_;
  std::exception_ptr thrown_;  // the first throw of this round
  std::vector<std::thread> helpers_;
};

// Hands the steps of a text whose end `end` is finding meanwhile, step k from k * `step`
// bytes, to `work(k)` on the crew's threads, in order, the first of them finding the end:
// every step that starts before the text's end, while `work` answers true.
template <class Work>
void for_each_step(Crew& crew, TextEnd& end, size_t step, Work work) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stopped{false};
  crew.for_each(crew.size(), [&](size_t item) {
    if (item == 0) end.find();  // the first item handed out: the others wait for it
    for (size_t k = next++; !stopped; k = next++) {
      if (k > 0 && end.ends_by(k * step)) return;
      if (!work(k)) stopped = true;
    }
  });
}

// A stretch of a buffer that is to move down.
struct PartToMove {
  size_t from;
  size_t length;
};

// Moves `parts` (in order, each starting at or after where it goes) down into one run from the
// start of `buffer`, on the crew, and answers that run's length. The moves are cut into
// chunks; a chunk waits only for the chunks whose bytes it writes over to have been read.
size_t join_in_place(char* buffer, const std::vector<PartToMove>& parts, Crew& crew);

// The same for parts that move down by little, all parts at once, putting aside the end of
// each that the next one's destination covers; `length` gets the run's length. False, with
// nothing moved, where those ends would take more than an eighth of the run or no memory.
bool join_moved_a_little(char* buffer, const std::vector<PartToMove>& parts, Crew& crew,
                         size_t& length);

// Whether joining `parts` in place on `threads` threads would leave most of the bytes moved
// one chunk at a time: so it is where a part moves by less than the threads' chunks take.
bool moves_mostly_in_line(const std::vector<PartToMove>& parts, size_t threads);

// Just past the first closing marker at or after `from`, where a block comment open there
// ends; 0 when there is none.
size_t past_closing_marker(const char* text, size_t len, size_t from);

// Just past the first line feed at or after `from`, where a line comment open there ends;
// `len` when there is none.
size_t past_line_feed(const char* text, size_t len, size_t from);

// Just past the first closing marker at or after the end of `pieces[i]`, 0 when there is
// none: in the next piece, where a comment mostly closes, else in all the later ones at once
// on the crew's threads. A marker never stands across a seam.
template <class Piece>
size_t closing_after(const char* text, size_t len, const std::vector<Piece>& pieces, size_t i,
                     Crew& crew) {
  const auto in_piece = [&](size_t k, size_t from) {
    const size_t end = pieces[k].end;
    return past_closing_marker(text, end < len ? end + 1 : len, from);
  };
  const size_t next = in_piece(i + 1, pieces[i].end);
  if (next != 0 || i + 2 >= pieces.size()) return next;
  std::vector<size_t> found(pieces.size() - (i + 2));
  crew.for_each(found.size(), [&](size_t k) {
    found[k] = in_piece(i + 2 + k, pieces[i + 2 + k].begin);
  });
  for (const size_t at : found) {
    if (at != 0) return at;
  }
  return 0;
}

// Walks every piece of the `len` bytes of `text` with `walk(piece)`, on the crew's threads. A
// Piece is made from its bounds and has `begin`, `end`, `block_comments` (whether its block
// pass removes block comments, set here) and the `left_open`, `in_line_comment` and `failed`
// that the walk sets; a piece walked again is the first of those it spans, moved, holding what
// its last walk left, so the walk sets afresh all else it gives. A piece that ends inside a
// block comment, or inside a line comment (`left_open` and `in_line_comment`: only where
// pieces are cut inside lines), is walked again up to the piece where the comment ends (from
// the third round on: with all the rest); when a block comment never closes, the pieces after
// it keep every block comment, as the whole walk does past such an opening marker. A piece
// kept as it stands although it ended open (the last one, or one whose comment never closes)
// has its `left_open` cleared: `left_open` means "to be walked again with what follows". With
// `walked`, every piece has been walked once already. False as soon as a walk failed; `pieces`
// is then left as that round made it.
template <class Piece, class Walk>
bool walk_in_pieces(const char* text, size_t len, std::vector<Piece>& pieces, Crew& crew,
                    Walk walk, bool walked = false) {
  // Both lists live through every round: a text cut fine walks thousands of pieces again.
  std::vector<size_t> pending;
  pending.reserve(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i) pending.push_back(i);
  std::vector<Piece> next;
  next.reserve(pieces.size());
  for (int round = 0; !pending.empty(); ++round) {
    if (round > 0 || !walked) {
      crew.for_each(pending.size(), [&](size_t i) { walk(pieces[pending[i]]); });
    }
    for (const size_t i : pending) {
      if (pieces[i].failed) return false;
    }
    pending.clear();
    next.clear();
    bool keeping_all = false;  // past an opening marker that is never closed
    for (size_t i = 0; i < pieces.size();) {
      Piece& piece = pieces[i];
      if (keeping_all) {  // what stays open there is a line comment only
        piece.block_comments = false;
        piece.left_open = piece.left_open && piece.in_line_comment;
      }
      if (!piece.left_open || i + 1 == pieces.size()) {
        piece.left_open = false;  // as it stands: nothing after it changes it
        next.push_back(std::move(piece));
        ++i;
        continue;
      }
      const size_t closed = piece.in_line_comment ? past_line_feed(text, len, piece.end)
                                                  : closing_after(text, len, pieces, i, crew);
      if (closed == 0) {
        // No piece after it holds a closing marker, so none removes a block comment: each
        // gave what it gives keeping every one, as the whole walk does past this marker.
        piece.left_open = false;
        next.push_back(std::move(piece));
        ++i;
        keeping_all = true;
        continue;
      }
      size_t end = len;
      if (round < 2) {
        size_t last = i + 1;
        while (pieces[last].end < closed) ++last;
        end = pieces[last].end;
      }
      // Walked again from its start, with what it holds (a map's, a list's room) to reuse:
      // all that its walk gives is set afresh.
      pending.push_back(next.size());
      next.push_back(std::move(piece));
      Piece& again = next.back();
      again.end = end;
      again.left_open = false;
      again.in_line_comment = false;
      again.failed = false;
      while (i < pieces.size() && pieces[i].begin < end) ++i;
    }
    pieces.swap(next);
  }
  return true;
}

}  // namespace plugcc
