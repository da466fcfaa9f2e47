#include "output.h"

#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace cutcomments {
namespace {

// All of `batch`, whatever a short write (a pipe, a signal) leaves; false with errno set.
bool write_all(int fd, iovec* batch, size_t count) {
  while (count > 0) {
    const ssize_t n = ::writev(fd, batch, static_cast<int>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<size_t>(n);
    for (; count > 0 && left >= batch->iov_len; ++batch, --count) left -= batch->iov_len;
    if (count > 0) {
      batch->iov_base = static_cast<char*>(batch->iov_base) + left;
      batch->iov_len -= left;
    }
  }
  return true;
}

}  // namespace

bool write_rewrite(int fd, const Rewrite& rewrite) {
  // A real program keeps its code in stretches of a line or less, and the kernel's cost per
  // piece of a writev is well above a copy of such a piece: short stretches are gathered
  // into one buffer, long ones go from the original itself.
  constexpr size_t kBatch = 1024;  // IOV_MAX on Linux
  constexpr size_t kGathered = size_t{1} << 20;
  constexpr size_t kLong = size_t{16} << 10;
  const char* text = rewrite.original.data();
  std::unique_ptr<char[]> gathered;  // only once a short stretch needs it
  iovec batch[kBatch];
  size_t count = 0;
  size_t used = 0;    // bytes of `gathered` holding stretches
  size_t listed = 0;  // bytes of `gathered` already in `batch`
  const auto list_gathered = [&] {
    if (used == listed) return;
    batch[count++] = iovec{gathered.get() + listed, used - listed};
    listed = used;
  };
  const auto flush = [&] {
    list_gathered();
    const bool ok = write_all(fd, batch, count);
    count = used = listed = 0;
    return ok;
  };
  for (const plugcc::Span& s : rewrite.kept) {
    const size_t length = s.end - s.begin;
    if (length >= kLong) {
      list_gathered();
      batch[count++] = iovec{const_cast<char*>(text + s.begin), length};
    } else {
      if (used + length > kGathered && !flush()) return false;
      if (!gathered) gathered.reset(new char[kGathered]);
      std::memcpy(gathered.get() + used, text + s.begin, length);
      used += length;
    }
    // Room is left for the gathered bytes a flush lists last.
    if (count + 2 > kBatch && !flush()) return false;
  }
  return flush();
}

bool Output::flush() {
  if (stream_ == nullptr) return true;
  const bool ok = std::fwrite(held_.data(), 1, held_.size(), stream_) == held_.size();
  held_.clear();
  return ok && !std::ferror(stream_);
}

}  // namespace cutcomments
