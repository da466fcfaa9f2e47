#pragma once
// Long texts copied and searched in pieces on threads of their own: a text loaded, handed out
// or replaced whole is megabytes long, and fresh memory faults in a page at a time on each
// thread that writes it, so that one thread alone spends more time in faults than in copying.
// Below a few hundred kilobytes it is one piece, on the caller's thread.
#include <algorithm>
#include <cstddef>
#include <thread>

namespace standin {

// A piece of a long text: bytes [begin, end).
struct Piece {
  size_t begin;
  size_t end;
};

// `n` bytes cut into `count` pieces of `size` bytes (the last one shorter).
struct Pieces {
  size_t n;
  size_t count;
  size_t size;
  Piece operator[](size_t k) const { return {k * size, std::min(n, (k + 1) * size)}; }
};

inline constexpr size_t kMostPieces = 8;

// Pieces of `n` bytes for the threads there are, up to eight, each a whole number of 64-byte
// words long (but the last) and none shorter than 256 KiB: a short text is one piece, cut
// without a look at the system.
inline Pieces pieces_of(size_t n) {
  constexpr size_t kLeast = size_t{256} << 10;
  if (n < 2 * kLeast) return {n, 1, n};
  static const size_t cores =
      std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kMostPieces);
  const size_t count = std::min(n / kLeast, cores);
  const size_t size = ((n + count - 1) / count + 63) & ~size_t{63};
  return {n, (n + size - 1) / size, size};
}

// Runs `work(context, k)` for k from 1 to `count` - 1 on threads started at the first long
// text and kept, parked, for the next ones (on these machines starting seven threads costs
// 160 to 800 us, more than copying a megabyte), and `work(context, 0)` on the caller's; on
// the caller's alone where no thread can be started, or while another caller's pieces run.
// Returns once all are done.
__attribute__((visibility("default"))) void run_pieces(size_t count,
                                                       void (*work)(void*, size_t),
                                                       void* context);

// `work(k)` for each of `count` pieces, the first on the caller's thread, returning once all
// are done. `work` must not throw.
template <class Work>
void for_each_piece(size_t count, Work work) {
  if (count <= 1) {
    work(0);
    return;
  }
  run_pieces(
      count, [](void* context, size_t k) { (*static_cast<Work*>(context))(k); }, &work);
}

}  // namespace standin
