#include "engine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "engine_testing.h"
#include "kernels/kernels.h"
#include "literal_map.h"
#include "memory.h"
#include "pieces.h"

namespace plugcc {
namespace {

TBYTESTRING empty_string() { return TBYTESTRING{nullptr, 0, 0}; }

size_t pipeline_threads();

// The buffer whose pages a long text walked in one piece (one with few line feeds) has
// faulted in on another thread, where there is one; null for none.
char* pages_ahead_of(char* out, size_t len) {
  constexpr size_t kLong = size_t{4} << 20;
  return len >= kLong && pipeline_threads() >= 2 ? out : nullptr;
}

enum class ExportedPass { block, line };

struct PassWalk {
  size_t length;   // of the result, at the start of the buffer
  bool left_open;  // ended inside a block comment it never found closed
  bool in_line_comment;  // ended inside a line comment, its line running on past the text
};

// One exported pass over `n` bytes of `text` into `out` (room for `n` bytes), reading `map`
// as it stands: the map the caller left, or the part of it that lies in a piece of the text.
PassWalk walk_exported(ExportedPass which, const unsigned char* text, size_t n,
                       const MapPart& map, char* out) {
  const WalkResult walked = walk_kernel().pass(text, n, out, map, which == ExportedPass::block);
  return PassWalk{walked.length, walked.left_open, walked.in_line_comment};
}

// The result of a pass over `len` bytes, `length` of them written to `out` (room for
// `len` + 1 bytes), which it owns; nothing left frees `out` and gives the empty string.
void finish_pass(char* out, size_t len, size_t length, TBYTESTRING& result) {
  if (length == 0) {
    std::free(out);
    return;
  }
  out[length] = '\0';
  result = TBYTESTRING{out, static_cast<int64_t>(length), static_cast<int64_t>(len + 1)};
}

// Runs one pass into a fresh buffer. Nothing left gives the empty string; no memory gives
// false, and nothing is owned then.
bool run_pass(const char* text, size_t len, const LiteralMap& map, TBYTESTRING& result,
              ExportedPass which) {
  result = empty_string();
  if (len == 0) return true;
  char* out = allocate_result(len + 1);
  if (out == nullptr) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t length;
  {
    const PagesAhead ahead(pages_ahead_of(out, len), len);
    length = walk_exported(which, bytes, len, map.whole(), out).length;
  }
  finish_pass(out, len, length, result);
  return true;
}

// One pass over a long zero-terminated text in one walk, its end found as the walk goes: the
// text is read from memory once, not once for its end and again for the pass. The buffer is
// sized by the text the map was built from, most likely this one. False, owning nothing, when
// the text is longer than that or memory ran out: its end is then sought first.
bool run_pass_to_end(const char* text, const LiteralMap& map, TBYTESTRING& result,
                     ExportedPass which) {
  result = empty_string();
  const size_t most = map.text_length();
  char* out = allocate_result(most + 1);
  if (out == nullptr) return false;
  const WalkResult walked =
      walk_kernel().pass_to_end(reinterpret_cast<const unsigned char*>(text), most, out,
                                map.whole(), which == ExportedPass::block);
  if (!walked.ok) {
    std::free(out);
    return false;
  }
  const size_t len = walked.middle;
  if (walked.length != 0 && len < most / 2) {  // a shorter text: the room it never needs goes
    if (void* fitted = std::realloc(out, len + 1)) out = static_cast<char*>(fitted);
  }
  finish_pass(out, len, walked.length, result);
  return true;
}

// Room for every stretch a `len`-byte text can keep, asked for before the walk: on a text of
// many tiny comments, growing the list as it fills costs more than the walk itself (each
// doubling copies it and faults in fresh pages). Stretches that are kept neither touch nor
// are empty, so there are at most (len + 1) / 2 of them; pages of the room that are never
// written are never faulted in. Past a gibibyte of room, or where the system refuses it, the
// list grows as it fills.
void reserve_stretches(std::vector<Span>& kept, size_t len) {
  constexpr size_t kMostReserved = (size_t{1} << 30) / sizeof(Span);
  if (len > kMaxTextLength) return;  // no stretch is listed for such a text
  try {
    kept.reserve(std::min((len + 1) / 2, kMostReserved));
  } catch (const std::exception&) {  // bad_alloc, or length_error on a 32-bit size
  }
  // The list is written from its start as the walk goes: a long dense text fills tens of
  // megabytes of it, whose small pages would each cost a fault. A short text's list fills
  // less than one huge page, which would hold all of it in memory all the same.
  constexpr size_t kLongText = size_t{32} << 20;
  if (kept.empty() && len >= kLongText) {
    offer_huge_pages(kept.data(), kept.capacity() * sizeof(Span));
  }
}


struct PipelineWalk {
  bool ok;        // false: memory ran out, for the map or for the stretches
  size_t middle;  // length of the text between the passes
  size_t length;  // length of the result, at the start of `out`
  bool left_open;  // the block pass ended inside a block comment it never found closed
  bool in_line_comment = false;  // either pass ended inside a line comment
};

// What a run of the pipeline makes: the result text (and, with a trace, its stretches), or
// the stretches alone, the text between the passes held a few steps at a time.
enum class Making { result, stretches_alone };

// Both passes over `len` (> 0) bytes of `text` into `out` (room for `len` bytes), the map of
// the text between the passes into `record` (started) unless it is null and, with a trace, the
// stretches kept.
// Without `block_comments` the block pass keeps everything, as after an opening marker that
// is never closed.
template <class... Trace>
PipelineWalk walk_pipeline(const unsigned char* text, size_t len, char* out, LiteralMap* record,
                           bool block_comments, Making making, Trace&... trace) {
  static_assert(sizeof...(Trace) <= 1);
  const bool write = making == Making::result || sizeof...(Trace) == 0;
  std::vector<Span>* kept = nullptr;
  if constexpr (sizeof...(Trace) == 1) kept = (&trace, ...);
  const WalkResult walked = walk_kernel().walk(text, len, out, record, kept, write, block_comments);
  return PipelineWalk{walked.ok, walked.middle, walked.length, walked.left_open,
                      walked.in_line_comment};
}

// Long texts are cut into pieces for threads, a few pieces for each thread: pieces that cost
// more then wait less for each other. A piece of under a megabyte costs more in threads and
// joining than it saves.
constexpr size_t kLeastPiece = size_t{1} << 20;
constexpr size_t kPiecesPerThread = 2;
constexpr size_t kMostThreads = 16;  // past this the walk waits on memory, not on cores
size_t chosen_piece_size = 0;        // 0: as above
size_t chosen_threads = 0;

size_t pipeline_threads() {
  if (chosen_threads != 0) return chosen_threads;
  static const size_t cores = std::min(usable_cores(), kMostThreads);
  return cores;
}

// The size of the pieces a `len`-byte text is walked in; `len` or more: in one walk.
size_t piece_size(size_t len, size_t per_thread = kPiecesPerThread) {
  if (chosen_piece_size != 0) return chosen_piece_size;
  if (pipeline_threads() < 2) return len;  // pieces on one thread would only cost
  const size_t size = std::max(kLeastPiece, len / (per_thread * pipeline_threads()));
  return len >= 2 * size ? size : len;
}

// The map of a long zero-terminated text, in pieces on threads: one thread finds the text's
// end while the others count the bounds of the pieces it has passed, as if no literal ran on
// into them; then, with what runs on into each known, each writes its bounds at their place in
// `map`. So the text is read about once on the finder's thread and twice on all
// the others, a line of megabytes included, and the map is never joined. False where the text
// is short or the process may use one core only: one read then builds it.
bool map_in_pieces(const char* text, TextEnd& end, size_t step, LiteralMap& map) {
  // Room for the pieces of the longest text the map takes; a text cut finer (a test's) that
  // needs more is mapped in one read.
  const size_t most = kMaxTextLength / std::max(step, kLeastPiece) + 2;
  // Sized by the text as it is found, not by the longest: a short text cut fine (a test's, a
  // fuzzer's) would otherwise clear room for thousands of pieces on every call. A step is a
  // megabyte or more but where a test chooses less, so its lock costs nothing beside it.
  std::vector<LiteralMap::BoundCount> counts;
  counts.reserve(std::min(most, end.readable(0) / step + 2));
  std::mutex counts_mutex;
  std::atomic<bool> too_many{false};
  Crew crew(pipeline_threads());
  for_each_step(crew, end, step, [&](size_t k) {
    if (k >= most) {
      too_many = true;
      return false;
    }
    const size_t from = k * step;
    const LiteralMap::BoundCount count =
        LiteralMap::count_bounds(text, from, std::min(end.readable(from + step), from + step));
    const std::lock_guard<std::mutex> lock(counts_mutex);
    if (k >= counts.size()) counts.resize(std::min(most, std::max(k + 1, 2 * counts.size())));
    counts[k] = count;
    return true;
  });
  if (too_many) return false;
  const size_t len = end.readable(~size_t{0});
  if (len > kMaxTextLength) {
    map.start(len);  // fails it, as a build of such a text does
    return true;
  }
  // What runs on into each piece, from the first on: a literal that does moves the first line
  // feed's bound, or with none, turns the piece's end.
  struct PieceStart {
    bool inside;
    size_t first_bound;
    size_t bounds;
  };
  const size_t count = len == 0 ? 1 : (len + step - 1) / step;
  if (counts.size() < count) return false;  // every step before the end is counted: never
  std::vector<PieceStart> starts(count);
  size_t bounds = 0;
  bool inside = false;
  for (size_t k = 0; k < count; ++k) {
    const LiteralMap::BoundCount& c = counts[k];
    size_t own = c.bounds;
    bool ends_inside = c.ends_inside;
    if (inside && c.has_line_feed) {
      own = c.first_line_odd ? own - 1 : own + 1;
    } else if (inside) {
      ends_inside = !ends_inside;
    }
    starts[k] = PieceStart{inside, bounds, own};
    bounds += own;
    inside = ends_inside;
  }
  if (!map.start_written(len, bounds)) return true;
  crew.for_each(count, [&](size_t k) {
    const PieceStart& piece = starts[k];
    if (piece.bounds == 0) return;
    map.put_bounds(text, k * step, std::min(len, (k + 1) * step), piece.inside,
                                 piece.first_bound, piece.bounds);
  });
  map.finish_written(text, len, bounds);
  return true;
}

constexpr size_t kNoPieces = ~size_t{0};

// How long a zero-terminated text is at least that is taken in pieces; kNoPieces where none
// is, the process having one core.
size_t shortest_in_pieces() {
  if (chosen_piece_size != 0) return 0;
  return pipeline_threads() >= 2 ? 2 * kLeastPiece : kNoPieces;
}

// The pieces a map is made in, or 0 where it is made in one read.
size_t map_piece_size() {
  if (shortest_in_pieces() == kNoPieces) return 0;
  return chosen_piece_size != 0 ? chosen_piece_size : kLeastPiece;
}

// The map of a zero-terminated text in pieces, where it is long.
bool map_terminated_in_pieces(const char* text, LiteralMap& map) {
  const size_t step = map_piece_size();
  if (text == nullptr || step == 0) return false;
  const size_t shortest = shortest_in_pieces();
  const size_t head = strnlen(text, shortest);
  if (head < shortest) return false;
  TextEnd end(text, head, kMaxTextLength);
  return map_in_pieces(text, end, step, map);
}

// A piece's map, held in the piece itself: a text cut fine (a test's, a fuzzer's) has
// thousands of pieces, each of which would cost an allocation more. Its storage goes with it
// when it moves, and is given back when it goes.
class OwnedMap {
 public:
  OwnedMap() = default;
  OwnedMap(OwnedMap&& other) noexcept : map_(other.map_) { other.map_ = LiteralMap(); }
  OwnedMap& operator=(OwnedMap&& other) noexcept {
    if (this != &other) {
      map_.release();
      map_ = other.map_;
      other.map_ = LiteralMap();
    }
    return *this;
  }
  ~OwnedMap() { map_.release(); }
  LiteralMap& operator*() { return map_; }
  const LiteralMap& operator*() const { return map_; }
  LiteralMap* operator->() { return &map_; }
  const LiteralMap* operator->() const { return &map_; }

 private:
  LiteralMap map_;
};

struct PipelinePiece {
  explicit PipelinePiece(PieceBounds bounds) : begin(bounds.begin), end(bounds.end) {}
  size_t begin;
  size_t end;
  bool block_comments = true;  // false after an opening marker that is never closed
  bool left_open = false;
  bool in_line_comment = false;  // or a literal of the text between the passes runs on
  bool failed = false;
  size_t middle = 0;
  size_t length = 0;
  OwnedMap map;
  std::vector<Span> kept;  // of the piece, from its own start
};

// A piece of one exported pass.
struct PassPiece {
  explicit PassPiece(PieceBounds bounds) : begin(bounds.begin), end(bounds.end) {}
  size_t begin;
  size_t end;
  bool block_comments = true;
  bool left_open = false;
  bool in_line_comment = false;
  bool failed = false;  // memory is asked for by nothing a piece's walk does
  size_t length = 0;
};

// The pieces' results, each walked into the buffer at the piece's own place.
template <class Piece>
std::vector<PartToMove> results_of(const std::vector<Piece>& pieces) {
  std::vector<PartToMove> parts;
  parts.reserve(pieces.size());
  for (const Piece& piece : pieces) parts.push_back(PartToMove{piece.begin, piece.length});
  return parts;
}

// The result of `length` bytes standing at the start of `buffer` (room for one more), which
// it now owns; the empty string when nothing is left. Giving back the room the comments left
// costs no copy: a buffer this long has pages of its own, which are unmapped.
TBYTESTRING fitted_result(char* buffer, size_t length) {
  if (length == 0) {
    std::free(buffer);
    return empty_string();
  }
  buffer[length] = '\0';
  char* fitted = static_cast<char*>(std::realloc(buffer, length + 1));
  if (fitted == nullptr) fitted = buffer;
  return TBYTESTRING{fitted, static_cast<int64_t>(length), static_cast<int64_t>(length + 1)};
}

// The first entry of `map` whose literal starts at or after `at`: entries are in text order.
const TQUOTEPOSITIONS* first_entry_from(const LiteralMap& map, size_t at) {
  return std::partition_point(map.begin(), map.end(), [at](const TQUOTEPOSITIONS& entry) {
    return static_cast<size_t>(entry.ISTARTPOS) < at;
  });
}

// Where a piece may start for a pass that reads `map`, at or after `from` and before `len`:
// after a line feed within `reach` bytes, or else inside the line, and outside every literal
// the map holds (between ISTARTPOS and IENDPOS), so that each literal lies in one piece and
// the line feed ending it in the same one. Unlike the pipeline, such a pass knows every
// literal before it walks, so a line of megabytes is walked on all the threads too. `len`
// when there is no such place.
size_t piece_start_outside_literals(const char* text, size_t len, size_t from, size_t reach,
                                    const LiteralMap& map) {
  for (;;) {
    const size_t at = piece_start_near(text, len, from, reach);
    if (at == len) return len;
    // The last literal whose quote comes before `at`: one opened by the byte before it counts.
    const TQUOTEPOSITIONS* after = first_entry_from(map, at + 1);
    if (after == map.begin() || static_cast<size_t>(after[-1].IENDPOS) <= at) return at;
    from = static_cast<size_t>(after[-1].IENDPOS);
  }
}

// The entries of `map` that lie in the piece from `begin` to `end`.
MapPart map_part(const LiteralMap& map, size_t begin, size_t end) {
  return MapPart{first_entry_from(map, begin),
                 end == ~size_t{0} ? map.end() : first_entry_from(map, end),
                 static_cast<int32_t>(begin)};
}

// Where each piece's share of the joined map and stretches goes.
struct PieceShare {
  size_t middle;   // bytes of the text between the passes before it
  size_t entries;  // map entries before it
  size_t spans;    // stretches before it
  bool joins_next;  // its last stretch runs on into the next piece's first
};

// The pipeline in pieces on threads: each piece walks into `buffer` (room for `len` + 1
// bytes) at its own place; then the pieces' results are moved down to join at its start, and
// their maps and stretches are joined into `map` and the trace, each piece's share copied by
// a thread. The result is `buffer`, cut down to its size, or freed when nothing is left.
// Making the stretches alone, no result is written or joined, nor any map, and `buffer`
// (room for `len` bytes) stays the caller's. False when memory ran out, or when the text
// makes one piece only; `buffer` is then the caller's still, and `map` is left to be rebuilt.
template <class... Trace>
bool pipeline_in_pieces(const unsigned char* text, size_t len, size_t step, size_t threads,
                        char* buffer, LiteralMap& map, TBYTESTRING& result, Making making,
                        Trace&... trace) {
  const auto* chars = reinterpret_cast<const char*>(text);
  std::vector<PieceBounds> cut = cut_into_pieces(chars, len, step);
  if (cut.size() < 2) {
    // A text of few line feeds. With its own map, made first, it is cut inside lines too,
    // outside the map's literals, as the exported passes cut theirs; the map is the
    // pipeline's to give in the end, so it serves until then.
    TextEnd end(chars, len);
    const size_t map_step = map_piece_size();
    if (map_step == 0 || !map_in_pieces(chars, end, map_step, map) || map.failed()) {
      return false;
    }
    cut = cut_into_pieces(len, step, [&](size_t at) {
      return piece_start_outside_literals(chars, len, at, (step + 1) / 2, map);
    });
    if (cut.size() < 2) return false;
  }
  std::vector<PipelinePiece> pieces;
  pieces.reserve(cut.size());
  for (const PieceBounds& bounds : cut) pieces.emplace_back(bounds);
  Crew crew(std::min(threads, pieces.size()));
  const bool walked = walk_in_pieces(reinterpret_cast<const char*>(text), len, pieces, crew,
                                     [&](PipelinePiece& piece) {
    const size_t n = piece.end - piece.begin;
    // A piece walked again keeps the map it had, and its room.
    if (!piece.map->start_with_room(n)) {
      piece.failed = true;
      return;
    }
    PipelineWalk w;
    if constexpr (sizeof...(Trace) == 1) {
      piece.kept.clear();
      reserve_stretches(piece.kept, n);
      w = walk_pipeline(text + piece.begin, n, buffer + piece.begin, &*piece.map,
                        piece.block_comments, making, piece.kept);
    } else {
      w = walk_pipeline(text + piece.begin, n, buffer + piece.begin, &*piece.map,
                        piece.block_comments, making);
    }
    piece.failed = !w.ok || !piece.map->finish(w.middle);
    // Cut inside a line, a piece may end inside a line comment or inside a literal of the
    // text between the passes: either runs on to the line's end.
    const LiteralMap& own = *piece.map;
    piece.in_line_comment =
        w.in_line_comment ||
        (!piece.failed && own.filled() != 0 &&
         static_cast<size_t>(own.end()[-1].IENDPOS) == w.middle + 1);
    piece.left_open = w.left_open || piece.in_line_comment;
    piece.middle = w.middle;
    piece.length = w.length;
    // Making the stretches alone, the piece's text between the passes is scratch: only the
    // pieces being walked hold theirs.
    if (making == Making::stretches_alone) give_back_pages(buffer + piece.begin, n);
  });
  if (!walked) return false;
  const bool joining_result = making == Making::result;
  const size_t length = joining_result ? join_in_place(buffer, results_of(pieces), crew) : 0;

  std::vector<PieceShare> shares(pieces.size());
  PieceShare total{0, 0, 0, false};
  bool last_left_open = false;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const PipelinePiece& piece = pieces[i];
    shares[i] = total;
    total.middle += piece.middle;
    total.entries += piece.map->filled();
    if (piece.map->filled() != 0) last_left_open = piece.map->last_left_open();
    if constexpr (sizeof...(Trace) == 1) {
      const PipelinePiece* next = i + 1 < pieces.size() ? &pieces[i + 1] : nullptr;
      shares[i].joins_next = next != nullptr && !piece.kept.empty() && !next->kept.empty() &&
                             piece.begin + piece.kept.back().end == next->begin &&
                             next->kept.front().begin == 0;
      total.spans += piece.kept.size() - (i > 0 && shares[i - 1].joins_next ? 1 : 0);
    }
  }
  std::vector<Span>* kept = nullptr;
  if constexpr (sizeof...(Trace) == 1) {
    kept = (&trace, ...);
    kept->resize(total.spans);  // bad_alloc goes to the caller
  }
  if (joining_result && !map.start_joined(total.middle, total.entries)) return false;
  crew.for_each(pieces.size(), [&](size_t i) {
    PipelinePiece& piece = pieces[i];
    const PieceShare& share = shares[i];
    if (joining_result) map.put_piece(*piece.map, share.entries, share.middle);
    piece.map->release();
    if (kept == nullptr) return;
    const bool joined_before = i > 0 && shares[i - 1].joins_next;
    Span* to = kept->data() + share.spans;
    for (size_t k = joined_before ? 1 : 0; k < piece.kept.size(); ++k) {
      *to++ = Span{piece.begin + piece.kept[k].begin, piece.begin + piece.kept[k].end};
    }
    if (!share.joins_next || (joined_before && piece.kept.size() == 1)) return;
    // Its last stretch runs on through every piece after it that is one stretch running on.
    size_t last = i + 1;
    while (pieces[last].kept.size() == 1 && shares[last].joins_next) ++last;
    to[-1].end = pieces[last].begin + pieces[last].kept.front().end;
  });
  if (!joining_result) return true;
  if (!map.finish_joined(total.middle, total.entries, last_left_open)) return false;
  result = fitted_result(buffer, length);
  return true;
}

enum class PassInPieces { done, no_room, no_memory };

// One exported pass in pieces on threads, as the pipeline's pieces are walked, each reading
// the part of the map that lies in it, into a result buffer of `room` + 1 bytes. The text's
// end is found as the first pieces are walked: piece k starts where a piece may start at or
// after k steps, which only the bytes up to there and a little past decide. no_room where the
// text turns out longer than `room`; no_memory where memory ran out. Nothing is owned then.
PassInPieces pass_in_pieces(const unsigned char* text, TextEnd& end, size_t room, size_t step,
                            const LiteralMap& map, ExportedPass which, TBYTESTRING& result) {
  const auto* chars = reinterpret_cast<const char*>(text);
  const size_t reach = (step + 1) / 2;
  constexpr size_t kNone = ~size_t{0};
  // Where a piece may start in step `k`, once the finder has passed it; kNone where none may.
  // Each step is searched on its own, so a text with no such place costs no search from every
  // step to its end.
  const auto start_in_step = [&](size_t k) {
    const size_t from = k * step;
    const size_t stop = std::min(end.readable(from + step + 1), from + step);
    if (from >= stop) return kNone;
    const size_t at = piece_start_outside_literals(chars, stop, from, reach, map);
    return at < stop ? at : kNone;
  };
  std::unique_ptr<char, void (*)(void*)> owned(allocate_result(room + 1), &std::free);
  char* const buffer = owned.get();
  if (buffer == nullptr) return PassInPieces::no_memory;
  const auto walk = [&](PassPiece& piece) {
    const size_t n = piece.end - piece.begin;
    if (piece.block_comments) {
      const bool last = end.readable(piece.end + 1) == piece.end;
      const MapPart part = map_part(map, piece.begin, last ? ~size_t{0} : piece.end);
      const PassWalk walked =
          walk_exported(which, text + piece.begin, n, part, buffer + piece.begin);
      piece.left_open = walked.left_open || walked.in_line_comment;
      piece.in_line_comment = walked.in_line_comment;
      piece.length = walked.length;
    } else {  // past an opening marker never closed: all of it stays
      std::memcpy(buffer + piece.begin, text + piece.begin, n);
      piece.length = n;
    }
  };
  Crew crew(pipeline_threads());
  std::vector<PassPiece> slots(room / step + 2, PassPiece(PieceBounds{0, 0}));
  std::atomic<bool> too_long{false};
  for_each_step(crew, end, step, [&](size_t k) {
    if (k >= slots.size()) return false;
    const size_t begin = k == 0 ? 0 : start_in_step(k);
    if (begin == kNone) return true;  // the piece of an earlier step runs on through this one
    size_t stop = kNone;
    for (size_t after = k + 1; stop == kNone; ++after) {
      stop = end.ends_by(after * step) ? end.readable(~size_t{0}) : start_in_step(after);
    }
    if (stop > room) {
      too_long = true;
      return false;
    }
    if (stop == begin) return true;  // the empty text
    slots[k] = PassPiece(PieceBounds{begin, stop});
    walk(slots[k]);
    return true;
  });
  const size_t len = end.readable(~size_t{0});
  if (too_long || len > room) return PassInPieces::no_room;
  std::vector<PassPiece> pieces;
  for (PassPiece& slot : slots) {
    if (slot.end > slot.begin) pieces.push_back(slot);
  }
  walk_in_pieces(chars, len, pieces, crew, walk, true);
  const std::vector<PartToMove> parts = results_of(pieces);
  // Parts that move down by little would wait for each other chunk by chunk.
  size_t joined = 0;
  if (!moves_mostly_in_line(parts, crew.size()) ||
      !join_moved_a_little(buffer, parts, crew, joined)) {
    joined = join_in_place(buffer, parts, crew);
  }
  result = fitted_result(owned.release(), joined);
  return PassInPieces::done;
}

// One exported pass: empty whenever no whole result can be made. A long text is most likely
// the one the map was built from: its length sizes the result, and the text's end is found
// while the pieces before it are walked.
TBYTESTRING exported_pass(const char* text, const LiteralMap& map, ExportedPass which) {
  TBYTESTRING result = empty_string();
  if (text == nullptr || map.failed()) return result;
  const size_t shortest = shortest_in_pieces();
  if (shortest == kNoPieces && run_pass_to_end(text, map, result, which)) {
    return result;
  }
  const size_t head = strnlen(text, shortest);  // the length of a text walked in one piece
  size_t len = head;
  if (head == shortest) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    bool known = false;
    try {
      const size_t expected = map.text_length();
      if (expected >= head && expected <= kMaxTextLength) {
        TextEnd end(text, head, kMaxTextLength);
        const PassInPieces made =
            pass_in_pieces(bytes, end, expected, piece_size(expected), map, which, result);
        if (made == PassInPieces::done) return result;
        len = end.readable(~size_t{0});
        known = true;
      }
      if (!known) len = head + std::strlen(text + head);
      known = true;
      if (len <= kMaxTextLength && piece_size(len) < len) {
        TextEnd end(text, len);
        if (pass_in_pieces(bytes, end, len, piece_size(len), map, which, result) ==
            PassInPieces::done) {
          return result;
        }
      }
    } catch (const std::exception&) {  // bad_alloc for the list of pieces: one walk then
      if (!known) len = head + std::strlen(text + head);
    }
  }
  if (len > kMaxTextLength) return result;
  run_pass(text, len, map, result, which);
  return result;
}

// The pipeline in one walk: the block pass writes its result into `out` and the line pass
// writes its own over what it has read. The map of the text between the passes is made only
// when `map_wanted`: one walk reads none.
template <class... Trace>
bool pipeline_in_one_walk(const unsigned char* text, size_t len, char* out, LiteralMap& map,
                          bool map_wanted, TBYTESTRING& result, Trace&... trace) {
  map.start(len);
  PipelineWalk walked;
  {
    const PagesAhead ahead(pages_ahead_of(out, len), len);
    walked = walk_pipeline(text, len, out, map_wanted ? &map : nullptr, true, Making::result,
                           trace...);
  }
  const bool ok = (!map_wanted || map.finish(walked.middle)) && walked.ok;
  if (!ok || walked.length == 0) return ok;
  out[walked.length] = '\0';
  result = TBYTESTRING{out, static_cast<int64_t>(walked.length), static_cast<int64_t>(len + 1)};
  return true;
}

// `map_wanted`: the caller reads `map` afterwards; else it is made only where the pieces
// read it.
template <class... Trace>
CutResult run_pipeline(const char* text, size_t len, LiteralMap& map, bool map_wanted,
                       Trace&... trace) {
  CutResult failed{len > kMaxTextLength ? CutStatus::too_long : CutStatus::out_of_memory,
                   empty_string()};
  if (len > kMaxTextLength) {
    map.start(len);  // the map says so too, as a build of this text would
    return failed;
  }
  CutResult result{CutStatus::ok, empty_string()};
  if (len == 0) {
    map.start(0);
    map.finish(0);
    return result;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const size_t step = piece_size(len);
  char* out = allocate_result(len + 1);
  if (out == nullptr) return failed;
  if (step < len) {
    bool ok = false;
    try {
      ok = pipeline_in_pieces(bytes, len, step, pipeline_threads(), out, map, result.text,
                              Making::result, trace...);
    } catch (const std::exception&) {  // bad_alloc for the pieces' lists
    }
    if (ok) return result;
    // Where memory runs short for the pieces, the one walk needs less.
    if constexpr (sizeof...(Trace) == 1) (trace.clear(), ...);
  }
  if (!pipeline_in_one_walk(bytes, len, out, map, map_wanted, result.text, trace...)) {
    std::free(out);
    return failed;
  }
  if (result.text.PDATA == nullptr) std::free(out);
  return result;
}

// The map a caller did not ask for, built all the same where the walk needs one: the pieces
// read it, and it is given back once the call is done.
class MapFor {
 public:
  explicit MapFor(LiteralMap* wanted) : map_(wanted != nullptr ? *wanted : own_) {}
  ~MapFor() { own_.release(); }
  MapFor(const MapFor&) = delete;
  MapFor& operator=(const MapFor&) = delete;
  LiteralMap& map() { return map_; }

 private:
  LiteralMap own_;
  LiteralMap& map_;
};

// The stretches alone, in pieces on up to `threads` threads (0: as many as the pipeline
// takes) where the text is long, else in one walk.
CutStatus trace_pipeline(const char* text, size_t len, std::vector<Span>& kept,
                         size_t threads) {
  if (len > kMaxTextLength) return CutStatus::too_long;
  if (len == 0) return CutStatus::ok;
  // The text between the passes is still written out: the line pass reads it.
  std::unique_ptr<char, void (*)(void*)> owned(allocate_result(len), &std::free);
  char* const out = owned.get();
  if (out == nullptr) return CutStatus::out_of_memory;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  const size_t crew = threads == 0 ? pipeline_threads() : std::min(threads, pipeline_threads());
  // Smaller pieces: each holds its text between the passes only while it is walked.
  constexpr size_t kStretchPiecesPerThread = 8;
  const size_t step = crew < 2 ? len : piece_size(len, kStretchPiecesPerThread);
  if (step < len) {
    try {
      MapFor map(nullptr);  // for cutting a text of few line feeds: none is given back
      TBYTESTRING none = empty_string();
      if (pipeline_in_pieces(bytes, len, step, crew, out, map.map(), none,
                             Making::stretches_alone, kept)) {
        return CutStatus::ok;
      }
    } catch (const std::exception&) {  // bad_alloc for the pieces' lists
    }
    kept.clear();  // where memory runs short for the pieces, the one walk needs less
  }
  const bool ok = walk_kernel().walk(bytes, len, out, nullptr, &kept, false, true).ok;
  return ok ? CutStatus::ok : CutStatus::out_of_memory;
}

}  // namespace

size_t walk_threads() { return pipeline_threads(); }

void choose_pieces(size_t size, size_t threads) {
  chosen_piece_size = size;
  chosen_threads = threads;
}

CutStatus trace_comments(const char* text, size_t len, std::vector<Span>& kept,
                         size_t threads) {
  kept.clear();
  reserve_stretches(kept, len);
  const CutStatus status = trace_pipeline(text, len, kept, threads);
  if (status != CutStatus::ok) kept.clear();
  return status;
}

CutResult cut_comments(const char* text, size_t len, LiteralMap* middle_map) {
  MapFor map(middle_map);
  return run_pipeline(text, len, map.map(), middle_map != nullptr);
}

CutResult cut_comments_traced(const char* text, size_t len, std::vector<Span>& kept,
                              LiteralMap* middle_map) {
  kept.clear();
  reserve_stretches(kept, len);
  MapFor map(middle_map);
  CutResult result = run_pipeline(text, len, map.map(), middle_map != nullptr, kept);
  if (result.status != CutStatus::ok) kept.clear();
  return result;
}

void map_literals(const char* text, LiteralMap& map) {
  try {
    if (map_terminated_in_pieces(text, map)) return;
  } catch (const std::exception&) {  // bad_alloc for the list of pieces: one read then
  }
  map.build_terminated(text);
}

TBYTESTRING cut_block_comments(const char* text, const LiteralMap& map) {
  return exported_pass(text, map, ExportedPass::block);
}

TBYTESTRING cut_line_comments(const char* text, const LiteralMap& map) {
  return exported_pass(text, map, ExportedPass::line);
}

}  // namespace plugcc
