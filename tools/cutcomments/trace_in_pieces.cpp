#include "trace_in_pieces.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "plugins/plug_cut_comments/literal_map.h"
#include "run_on_threads.h"

namespace cutcomments {
namespace {

using plugcc::CutStatus;
using plugcc::Span;

struct Piece {
  Piece(size_t from, size_t to) : begin(from), end(to) {}
  size_t begin;
  size_t end;
  bool traced = false;
  bool left_open = false;
  CutStatus status = CutStatus::ok;
  std::vector<Span> kept;  // of the piece, from its own start
};

// Where a piece may start, at or after `from`: right after a line feed, at a byte that is
// neither an apostrophe (a comment there would take that line feed, which the piece before
// holds) nor a slash (a block comment there could leave an apostrophe first on the line).
// The whole walk reaches such a place in the state a fresh walk starts in, unless a block
// comment is open there. The text's length when there is none.
size_t piece_start_from(std::string_view text, size_t from) {
  while (from < text.size()) {
    const void* line_feed = std::memchr(text.data() + from, '\n', text.size() - from);
    if (line_feed == nullptr) break;
    const auto at = static_cast<size_t>(static_cast<const char*>(line_feed) - text.data()) + 1;
    if (at < text.size() && text[at] != '\'' && text[at] != '/') return at;
    from = at;
  }
  return text.size();
}

// Traces every piece not traced yet, on up to `threads` threads.
void trace_pending(std::string_view text, size_t threads, std::vector<Piece>& pieces) {
  std::vector<Piece*> pending;
  for (Piece& piece : pieces) {
    if (!piece.traced) pending.push_back(&piece);
  }
  std::atomic<size_t> next{0};
  run_on_threads(std::min(threads, pending.size()), [&] {
    for (size_t i = next++; i < pending.size(); i = next++) {
      Piece& piece = *pending[i];
      piece.status = plugcc::trace_piece(text.data() + piece.begin, piece.end - piece.begin,
                                         piece.kept, piece.left_open);
      piece.traced = true;
    }
  });
}

// Each piece that ends inside a block comment, with the piece after it, becomes one piece to
// trace again: on the first round with the next piece only, after that with all the rest.
// False when there was none.
bool join_open_pieces(std::vector<Piece>& pieces, size_t text_size, bool with_all_the_rest) {
  std::vector<Piece> joined;
  bool any = false;
  for (size_t i = 0; i < pieces.size();) {
    if (!pieces[i].left_open || i + 1 == pieces.size()) {
      joined.push_back(std::move(pieces[i++]));
      continue;
    }
    const size_t end = with_all_the_rest ? text_size : pieces[i + 1].end;
    joined.emplace_back(pieces[i].begin, end);
    while (i < pieces.size() && pieces[i].begin < end) ++i;
    any = true;
  }
  pieces = std::move(joined);
  return any;
}

CutStatus trace_and_join(std::string_view text, size_t threads, size_t least_piece,
                         std::vector<Span>& kept) {
  // Fewer pieces run faster (fewer buffers made and given back, fewer seams); each thread's
  // piece holds a buffer of its own, so more pieces hold less memory at once.
  const size_t step = std::max(least_piece, text.size() / (5 * threads));
  std::vector<Piece> pieces;
  for (size_t begin = 0; begin < text.size();) {
    const size_t end = text.size() - begin <= step ? text.size()
                                                   : piece_start_from(text, begin + step);
    pieces.emplace_back(begin, end);
    begin = end;
  }
  for (int round = 0;; ++round) {
    trace_pending(text, threads, pieces);
    for (const Piece& piece : pieces) {
      if (piece.status != CutStatus::ok) return piece.status;
    }
    if (!join_open_pieces(pieces, text.size(), round > 0)) break;
  }
  size_t stretches = 0;
  for (const Piece& piece : pieces) stretches += piece.kept.size();
  kept.reserve(stretches);
  for (Piece& piece : pieces) {
    for (const Span& s : piece.kept) {
      const Span at{piece.begin + s.begin, piece.begin + s.end};
      if (!kept.empty() && kept.back().end == at.begin) {  // the pieces' seam
        kept.back().end = at.end;
      } else {
        kept.push_back(at);
      }
    }
    std::vector<Span>().swap(piece.kept);  // as the list grows, the pieces' go
  }
  return CutStatus::ok;
}

}  // namespace

CutStatus trace_in_pieces(std::string_view text, size_t threads, size_t least_piece,
                          std::vector<Span>& kept) {
  if (threads <= 1 || text.size() < 2 * least_piece || text.size() > kMaxTextLength) {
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
