#include "output.h"

namespace cutcomments {

bool Output::flush() {
  if (stream_ == nullptr) return true;
  const bool ok = std::fwrite(held_.data(), 1, held_.size(), stream_) == held_.size();
  held_.clear();
  return ok && !std::ferror(stream_);
}

}  // namespace cutcomments
