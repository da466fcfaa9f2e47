#pragma once
// The engine's memory: result buffers, and the advice it gives the system about their pages
// (huge pages for a buffer written once from end to end, faulting in ahead of a writer,
// giving back behind a walk or after a piece). All of it rounds to whole pages inside the
// buffer, the one way below.
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "engine.h"  // offer_huge_pages, which callers outside the engine use too

namespace plugcc {

inline constexpr size_t kHugePage = size_t{2} << 20;
inline constexpr size_t kSmallPage = size_t{4} << 10;

// The whole pages of `page` bytes inside [from, to): `first` rounded up, `last` rounded
// down; empty (last <= first) when none lies there.
struct PageRange {
  uintptr_t first;
  uintptr_t last;
  size_t size() const { return last > first ? last - first : 0; }
  void* start() const { return reinterpret_cast<void*>(first); }
};
inline PageRange pages_inside(uintptr_t from, uintptr_t to, size_t page) {
  return PageRange{(from + page - 1) & ~(page - 1), to & ~(page - 1)};
}
inline PageRange huge_pages_inside(const void* block, size_t from, size_t to) {
  const auto start = reinterpret_cast<uintptr_t>(block);
  return pages_inside(start + from, start + to, kHugePage);
}

// Gives the whole pages inside `size` bytes at `block` back to the system: a piece's scratch
// that no one reads again until it is written afresh.
inline void give_back_pages(char* block, size_t size) {
  const auto start = reinterpret_cast<uintptr_t>(block);
  const PageRange pages = pages_inside(start, start + size, kSmallPage);
  if (pages.size() != 0) madvise(pages.start(), pages.size(), MADV_DONTNEED);
}

// A result buffer of `size` bytes, offered huge pages; null when memory ran out. Freed with
// std::free.
char* allocate_result(size_t size);

// Gives the pages of a buffer back to the system behind a walk that will not read or write
// them again, so that a run over a long text holds only a few steps of it.
class PagesBehind {
 public:
  explicit PagesBehind(char* buffer) : buffer_(buffer) {}

  // Whole huge pages before `done` (bytes from the buffer's start), a few at a time: the rest
  // of the buffer is still in use.
  void release_before(size_t done) {
    const PageRange pages = huge_pages_inside(buffer_, released_, done);
    if (pages.size() < kHugePage) return;
    madvise(pages.start(), pages.size(), MADV_DONTNEED);
    released_ = pages.last - reinterpret_cast<uintptr_t>(buffer_);
  }

 private:
  char* buffer_;
  size_t released_ = 0;  // bytes of the buffer before this are given back (or never will be)
};

// Faults in the pages of a fresh buffer on a thread of its own, from a sixteenth of the way
// in to its end, while the caller writes it from its start: the kernel zeroes a fresh page
// before it is first written, which would cost the writer about one memcpy more. Stops when
// destroyed. For a null buffer, or where the system offers no such faulting in, or no
// thread, it does nothing.
class PagesAhead {
 public:
  PagesAhead(char* buffer, size_t size);
  ~PagesAhead();
  PagesAhead(const PagesAhead&) = delete;
  PagesAhead& operator=(const PagesAhead&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace plugcc
