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
  auto* out = static_cast<char*>(std::malloc(size));
  offer_huge_pages(out, size);
  return out;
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
