#include "output.h"

#include <sys/uio.h>

#include <cerrno>

namespace cutcomments {

bool write_rewrite(int fd, const Rewrite& rewrite) {
  constexpr size_t kBatch = 1024;  // IOV_MAX on Linux
  const std::vector<plugcc::Span>& kept = rewrite.kept;
  const char* text = rewrite.original.data();
  size_t next = 0;     // the first stretch not wholly written
  size_t written = 0;  // bytes of it already written
  while (next < kept.size()) {
    iovec batch[kBatch];
    size_t count = 0;
    for (size_t i = next; i < kept.size() && count < kBatch; ++i, ++count) {
      const size_t skip = i == next ? written : 0;
      batch[count].iov_base = const_cast<char*>(text + kept[i].begin + skip);
      batch[count].iov_len = kept[i].end - kept[i].begin - skip;
    }
    ssize_t n = ::writev(fd, batch, static_cast<int>(count));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Past the stretches the call took whole; a short write leaves one partly written.
    auto left = static_cast<size_t>(n);
    for (size_t i = 0; i < count && left >= batch[i].iov_len; ++i) {
      left -= batch[i].iov_len;
      ++next;
      written = 0;
    }
    written += left;
  }
  return true;
}

bool Output::flush() {
  if (stream_ == nullptr) return true;
  const bool ok = std::fwrite(held_.data(), 1, held_.size(), stream_) == held_.size();
  held_.clear();
  return ok && !std::ferror(stream_);
}

}  // namespace cutcomments
