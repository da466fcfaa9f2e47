#pragma once
// Text on its way to standard output: held whole (so that parallel work can print it in
// order later), or handed on in large pieces as it grows (so that a long report never
// sits in memory whole).
#include <cstdio>
#include <string>
#include <string_view>

#include "rewrite.h"

namespace cutcomments {

// Writes the result of `rewrite` to `fd`: long stretches straight from its original, short
// ones gathered a buffer at a time (for a long result on a second thread of the engine's
// crew, while the buffer before is written), many pieces to a system call; false with errno
// set when a write fails.
bool write_rewrite(int fd, const Rewrite& rewrite);

class Output {
 public:
  // Holds everything until asked; with `stream`, passes it on once a chunk is held.
  explicit Output(std::FILE* stream = nullptr) : stream_(stream) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void append(std::string_view text) {
    held_.append(text);
    if (stream_ != nullptr && held_.size() >= kChunk) flush();
  }
  void push_back(char c) { held_.push_back(c); }

  // Hands what is held to the stream; false when the stream failed, now or before.
  bool flush();
  // What is held, for the caller to print; the output is empty afterwards.
  std::string take() { return std::move(held_); }
  bool empty() const { return held_.empty(); }

 private:
  static constexpr size_t kChunk = size_t{1} << 20;
  std::FILE* stream_;
  std::string held_;
};

}  // namespace cutcomments
