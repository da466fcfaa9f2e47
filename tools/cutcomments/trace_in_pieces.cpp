#include "trace_in_pieces.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "plugins/plug_cut_comments/engine/engine_testing.h"
#include "plugins/plug_cut_comments/engine/pieces.h"
#include "run_on_threads.h"

namespace cutcomments {
namespace {

using plugcc::CutStatus;
using plugcc::Span;

// What a piece is: a first cut of the text, or pieces joined because the one they start
// with ended inside a block comment.
enum class Stage { first, joined, with_the_rest };

struct Piece {
  Piece(size_t from, size_t to, Stage of) : begin(from), end(to), stage(of) {}
  size_t begin;
  size_t end;
  Stage stage;
  bool taken = false;  // by a thread, which traces it
  bool traced = false;
  bool left_open = false;
  std::vector<Span> kept;  // of the piece, from its own start
};

// The pieces of one text, traced by threads that each take the first piece no one has.
// A piece settles once every piece before it has. One that ends inside a block comment is
// joined with the pieces after it up to the first that ends outside one, where a walk starts
// afresh, as soon as those are traced: no join waits for the slowest piece of a round, and
// no two joins take in the same piece. A joined piece that still ends inside a comment goes
// on with all the rest once the pieces before it have settled. So each byte is walked at
// most once as a first cut, once in a join and once with the rest. The settled pieces go
// into the whole text's list while the others are traced.
class PieceTracer {
 public:
  PieceTracer(std::string_view text, size_t step, std::vector<Span>& kept)
      : text_(text), kept_(kept) {
    for (const plugcc::PieceBounds& cut :
         plugcc::cut_into_pieces(text.data(), text.size(), step)) {
      order_.push_back(add(cut.begin, cut.end, Stage::first));
      longest_first_ = std::max(longest_first_, cut.end - cut.begin);
    }
    // Room for every stretch the text can keep (stretches neither touch nor are empty), up
    // to a gibibyte of it: the list then never moves, and pages never written are never
    // faulted in.
    constexpr size_t kMostReserved = (size_t{1} << 30) / sizeof(Span);
    try {
      kept_.reserve(std::min((text.size() + 1) / 2, kMostReserved));
      room_ = kept_.data();
      room_size_ = kept_.capacity();
    } catch (const std::exception&) {  // the list grows as it fills
    }
  }

  CutStatus trace(size_t threads) {
    run_on_threads(std::min(threads, order_.size()), [this] { work(); });
    return status_;
  }

 private:
  Piece* add(size_t begin, size_t end, Stage stage) {
    owned_.push_back(std::make_unique<Piece>(begin, end, stage));
    return owned_.back().get();
  }

  void work() {
    // One thread's stretches, piece after piece in the same place: its pages are faulted in
    // once, where a list made anew for each piece would take fresh ones every time.
    std::vector<Span> traced;
    try {
      traced.reserve((longest_first_ + 1) / 2);
    } catch (const std::exception&) {  // the engine asks for what it needs
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      Piece* piece = nullptr;
      changed_.wait(lock, [&] { return finished() || (piece = take()) != nullptr; });
      if (piece == nullptr) return;
      lock.unlock();
      bool left_open = false;
      CutStatus status = plugcc::trace_piece(text_.data() + piece->begin,
                                             piece->end - piece->begin, traced, left_open);
      std::vector<Span> kept;
      try {
        kept.assign(traced.begin(), traced.end());
      } catch (const std::bad_alloc&) {
        status = CutStatus::out_of_memory;
      }
      lock.lock();
      piece->kept = std::move(kept);
      piece->left_open = left_open;
      piece->traced = true;
      size_t settling = 0;
      try {
        if (status == CutStatus::ok) settling = settle();
      } catch (const std::bad_alloc&) {
        status = CutStatus::out_of_memory;
      }
      if (status != CutStatus::ok) status_ = status;
      changed_.notify_all();
      if (settling > 0) {
        const size_t from = faulted_in_;
        faulted_in_ += settling;
        lock.unlock();
        fault_in(from, settling);
        lock.lock();
      }
      if (!appending_) append_settled(lock);
    }
  }

  bool finished() const { return status_ != CutStatus::ok || settled_ == order_.size(); }

  // The first piece from the settled ones on that no thread has taken: a join comes before
  // the first cuts after it.
  Piece* take() {
    for (size_t i = settled_; i < order_.size(); ++i) {
      if (!order_[i]->taken) {
        order_[i]->taken = true;
        return order_[i];
      }
    }
    return nullptr;
  }

  // Settles the pieces that can be, and makes the joins that can be made. Answers how many
  // stretches the pieces it settled hold.
  size_t settle() {
    size_t stretches = 0;
    while (settled_ < order_.size()) {
      const Piece& piece = *order_[settled_];
      if (!piece.traced) break;
      if (!piece.left_open || settled_ + 1 == order_.size()) {
        stretches += piece.kept.size();
        ++settled_;
        continue;
      }
      if (piece.stage == Stage::first) break;  // joined below
      join(settled_, order_.size() - 1, Stage::with_the_rest);
      return stretches;
    }
    for (size_t i = settled_; i + 1 < order_.size(); ++i) {
      const Piece& piece = *order_[i];
      if (piece.stage != Stage::first || !piece.traced || !piece.left_open) continue;
      // After a first cut that is not traced or ends inside a comment, this one is either
      // joined with it or left as it is.
      const Piece* before = i > 0 ? order_[i - 1] : nullptr;
      if (before != nullptr && before->stage == Stage::first &&
          (!before->traced || before->left_open)) {
        continue;
      }
      size_t through = i + 1;
      while (through + 1 < order_.size() && order_[through]->traced &&
             order_[through]->left_open) {
        ++through;
      }
      if (order_[through]->traced) join(i, through, Stage::joined);
    }
    return stretches;
  }

  // Pieces `from` to `through` of the order made one, to be traced as such. A piece it
  // swallows that a thread still traces stays owned, and is dropped once traced.
  void join(size_t from, size_t through, Stage stage) {
    Piece* const joined = add(order_[from]->begin, order_[through]->end, stage);
    order_.erase(order_.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                 order_.begin() + static_cast<std::ptrdiff_t>(through) + 1);
    order_[from] = joined;
  }

  // The settled pieces not yet in the whole list go into it, one thread at a time, without
  // the lock meanwhile: no one changes a settled piece.
  void append_settled(std::unique_lock<std::mutex>& lock) {
    appending_ = true;
    while (appended_ < settled_ && status_ == CutStatus::ok) {
      Piece& piece = *order_[appended_++];
      lock.unlock();
      const bool appended = append(piece);
      lock.lock();
      if (!appended) status_ = CutStatus::out_of_memory;
    }
    appending_ = false;
  }

  bool append(Piece& piece) {
    try {
      for (const Span& s : piece.kept) {
        const Span at{piece.begin + s.begin, piece.begin + s.end};
        if (!kept_.empty() && kept_.back().end == at.begin) {  // the pieces' seam
          kept_.back().end = at.end;
        } else {
          kept_.push_back(at);
        }
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::vector<Span>().swap(piece.kept);
    return true;
  }

  // Faults in the pages that `count` stretches of the whole list take from `from` on, for
  // the thread that lists them: fresh pages cost it more than listing the stretches does, and
  // so the threads that settle pieces share that cost. Past the reserved room the list moves
  // as it grows, and nothing is done.
  void fault_in(size_t from, size_t count) {
#ifdef MADV_POPULATE_WRITE
    if (from >= room_size_) return;
    const size_t to = std::min(room_size_, from + count);
    static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<uintptr_t>(room_ + from) & ~(page - 1);
    const auto last = (reinterpret_cast<uintptr_t>(room_ + to) + page - 1) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)count;
#endif
  }

  const std::string_view text_;
  std::vector<Span>& kept_;
  const Span* room_ = nullptr;  // the whole list's room as reserved, if it could be
  size_t room_size_ = 0;
  size_t faulted_in_ = 0;       // stretches of it
  std::vector<std::unique_ptr<Piece>> owned_;  // every piece made, for as long as the run
  std::vector<Piece*> order_;  // the pieces that cover the text, in order
  size_t settled_ = 0;         // how many of them, from the first, have final stretches
  size_t appended_ = 0;        // how many of those are in the whole list
  bool appending_ = false;     // a thread is at it
  size_t longest_first_ = 0;
  CutStatus status_ = CutStatus::ok;
  std::mutex mutex_;
  std::condition_variable changed_;
};

CutStatus trace_and_join(std::string_view text, size_t threads, size_t least_piece,
                         std::vector<Span>& kept) {
  // Small pieces hold little memory at once (each thread's piece has a buffer of its own);
  // larger ones make fewer seams and joins.
  PieceTracer tracer(text, std::max(least_piece, text.size() / (20 * threads)), kept);
  return tracer.trace(threads);
}

}  // namespace

CutStatus trace_in_pieces(std::string_view text, size_t threads, size_t least_piece,
                          std::vector<Span>& kept) {
  if (threads <= 1 || text.size() < 2 * least_piece || text.size() > plugcc::kMaxTextLength) {
    return plugcc::trace_comments(text.data(), text.size(), kept);
  }
  kept.clear();
  try {
    const CutStatus status = trace_and_join(text, threads, least_piece, kept);
    if (status != CutStatus::ok) kept.clear();
    return status;
  } catch (const std::bad_alloc&) {
    kept.clear();
    return CutStatus::out_of_memory;
  }
}

CutStatus trace_in_pieces(std::string_view text, size_t threads, std::vector<Span>& kept) {
  constexpr size_t kLeastPiece = size_t{256} << 10;  // below, a thread costs more than it saves
  return trace_in_pieces(text, threads, kLeastPiece, kept);
}

}  // namespace cutcomments
