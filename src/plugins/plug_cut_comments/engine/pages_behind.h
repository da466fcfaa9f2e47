#pragma once
// Gives the pages of a buffer back to the system behind a walk that will not read or write
// them again, so that a run over a long text holds only a few steps of it.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace plugcc {

class PagesBehind {
 public:
  explicit PagesBehind(char* buffer) : buffer_(buffer) {}

  // Whole pages before `done` (bytes from the buffer's start), a few at a time: the rest of
  // the buffer is still in use.
  void release_before(size_t done) {
    constexpr size_t kAtLeast = size_t{2} << 20;
    const auto start = reinterpret_cast<uintptr_t>(buffer_);
    const uintptr_t from = (start + released_ + kAtLeast - 1) & ~(kAtLeast - 1);
    const uintptr_t to = (start + done) & ~(kAtLeast - 1);
    if (to < from + kAtLeast) return;
    madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    released_ = to - start;
  }

 private:
  char* buffer_;
  size_t released_ = 0;  // bytes of the buffer before this are given back (or never will be)
};

}  // namespace plugcc
