#include "memory.h"

#include <cstdlib>
#include <exception>

#include "pieces.h"

namespace plugcc {

void offer_huge_pages(void* block, size_t size) {
  if (block == nullptr || size < 2 * kHugePage) return;
  const PageRange pages = huge_pages_inside(block, 0, size);
  if (pages.size() != 0) madvise(pages.start(), pages.size(), MADV_HUGEPAGE);
}

char* allocate_result(size_t size) {
  // A block the allocator maps for itself starts just past a small page, so the stretch
  // before its first huge page boundary (a megabyte on average, on any length) would be
  // faulted in a small page at a time: most of the faults a long pipeline made in a fresh
  // process. Aligned, it starts on one; the room the alignment skips is never touched. The
  // block is freed and resized as any other.
  if (size < 2 * kHugePage) return static_cast<char*>(std::malloc(size));
  void* out = nullptr;
  if (posix_memalign(&out, kHugePage, size) != 0) return nullptr;
  offer_huge_pages(out, size);
  return static_cast<char*>(out);
}

PagesAhead::PagesAhead(char* buffer, size_t size) {
#ifdef MADV_POPULATE_WRITE
  const PageRange pages = huge_pages_inside(buffer, size / 16, size);
  if (buffer == nullptr || pages.size() == 0) return;
  const SignalsBlocked blocked;
  try {
    thread_ = std::thread([this, pages] {
      for (uintptr_t at = pages.first; at < pages.last && !stop_.load(std::memory_order_relaxed);
           at += kHugePage) {
        if (madvise(reinterpret_cast<void*>(at), kHugePage, MADV_POPULATE_WRITE) != 0) return;
      }
    });
  } catch (const std::exception&) {  // no thread: the writer faults the pages in itself
  }
#else
  (void)buffer;
  (void)size;
#endif
}

PagesAhead::~PagesAhead() {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

}  // namespace plugcc
