#include "big_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace standin {
namespace {

constexpr size_t kHugePage = kBigBlock;

size_t whole_pages(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// Blocks given back, kept for the next ones: their pages are written already, so taking one
// again costs no fault (a text handed out, then an undo step's bytes). A block larger than
// asked for is cut, its rest kept.
class KeptBlocks {
 public:
  void* take(size_t size) {
    const std::lock_guard<std::mutex> hold(lock_);
    Block* best = nullptr;
    for (Block& b : blocks_) {
      if (b.at != nullptr && b.size >= size && (best == nullptr || b.size < best->size)) best = &b;
    }
    if (best == nullptr) return nullptr;
    void* at = best->at;
    if (mprotect(at, size, PROT_READ | PROT_WRITE) != 0) return nullptr;
    kept_ -= size;
    *best = best->size > size ? Block{static_cast<char*>(at) + size, best->size - size} : Block{};
    return at;
  }
  // False when the block is not kept: the caller gives it back to the system. A kept block
  // cannot be read or written until it is taken again, so that one who holds on to it faults.
  bool keep(void* at, size_t size) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (kept_ + size > kMostKept || mprotect(at, size, PROT_NONE) != 0) return false;
    for (Block& b : blocks_) {
      if (b.at == nullptr) {
        b = Block{at, size};
        kept_ += size;
        return true;
      }
    }
    return false;
  }

 private:
  static constexpr size_t kMostKept = size_t{512} << 20;
  struct Block {
    void* at = nullptr;
    size_t size = 0;
  };
  std::mutex lock_;
  Block blocks_[4];
  size_t kept_ = 0;
};

KeptBlocks& kept_blocks() {
  static KeptBlocks* blocks = new KeptBlocks;  // lives to the end of the process
  return *blocks;
}

}  // namespace

void* allocate_big(size_t bytes) {
  if (bytes >= kHugePage) {
    if (void* again = kept_blocks().take(whole_pages(bytes))) return again;
  }
  return allocate_fresh(bytes);
}

void* allocate_fresh(size_t bytes) {
  if (bytes < kHugePage) return std::malloc(bytes > 0 ? bytes : 1);
  // One huge page more than needed, so that the block can start on a huge page's boundary;
  // what lies before and after it goes back at once.
  const size_t size = whole_pages(bytes);
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void* grow_big(void* block, size_t bytes, size_t more) {
  if (block == nullptr) return allocate_big(more);
  if (more < kHugePage) return std::realloc(block, more);  // the heap's own: moved in place
  if (bytes < kHugePage) {
    void* grown = allocate_big(more);
    if (grown != nullptr) {
      std::memcpy(grown, block, bytes);
      std::free(block);
    }
    return grown;
  }
  // The pages move to their new place as they are, written ones and all: nothing is copied
  // and no page written before is faulted in again.
  if (whole_pages(more) == whole_pages(bytes)) return block;
  void* moved = mremap(block, whole_pages(bytes), whole_pages(more), MREMAP_MAYMOVE);
  return moved != MAP_FAILED ? moved : nullptr;
}

void release_big(void* block, size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kHugePage) {
    std::free(block);
    return;
  }
  if (!kept_blocks().keep(block, whole_pages(bytes))) munmap(block, whole_pages(bytes));
}

}  // namespace standin
