// The plain filter's writer: the kept stretches of a text, many to a system call, arrive
// whole and in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

#include "output.h"
#include "strip.h"

namespace {

// Everything written to a pipe by `write`, read on another thread as it comes.
std::string through_pipe(const cutcomments::Rewrite& rewrite) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
      got.append(buffer, static_cast<size_t>(n));
    }
  });
  EXPECT_TRUE(cutcomments::write_rewrite(fds[1], rewrite));
  close(fds[1]);
  reader.join();
  close(fds[0]);
  return got;
}

// Far more stretches than one call takes, of one byte and of more than a pipe holds.
TEST(WriteRewrite, ManyStretchesArriveWholeAndInOrder) {
  std::string original;
  for (int i = 0; i < 5000; ++i) original += static_cast<char>('a' + i % 26);
  original += std::string(300000, 'x') + "y" + std::string(200000, 'z');
  cutcomments::Rewrite rewrite;
  rewrite.original = original;
  for (size_t i = 0; i < 5000; i += 2) cutcomments::append_kept(rewrite.kept, i, i + 1);
  cutcomments::append_kept(rewrite.kept, 5000, 305000);
  cutcomments::append_kept(rewrite.kept, 305001, original.size());
  ASSERT_GT(rewrite.kept.size(), 2048u);
  EXPECT_EQ(through_pipe(rewrite), rewrite.text());
}

// About `bytes` of text: short stretches filling the gathering buffer many times over, with
// long ones between them and one short stretch right after each long one.
cutcomments::Rewrite short_and_long_stretches(size_t bytes, std::string& original) {
  for (size_t i = 0; original.size() < bytes; ++i) {
    original += static_cast<char>('a' + i % 26);
    if (i % 100000 == 99999) original += std::string(40000, static_cast<char>('A' + i % 26));
  }
  cutcomments::Rewrite rewrite;
  rewrite.original = original;
  for (size_t i = 0; i < original.size(); i += 3) {
    const bool long_run = original[i] >= 'A' && original[i] <= 'Z';
    const size_t end = long_run ? original.find_first_not_of(original[i], i) : i + 2;
    cutcomments::append_kept(rewrite.kept, i, std::min(end, original.size()));
    if (long_run) i = std::min(end, original.size()) - 2;
  }
  return rewrite;
}

TEST(WriteRewrite, ShortStretchesBeyondOneBufferAroundLongOnes) {
  std::string original;
  const cutcomments::Rewrite rewrite = short_and_long_stretches(size_t{5} << 20, original);
  ASSERT_GT(rewrite.size(), size_t{3} << 20);
  EXPECT_EQ(through_pipe(rewrite), rewrite.text());
}

// A long result, whose buffers are filled on a thread of their own while the writes go on.
TEST(WriteRewrite, ALongResultArrivesWholeAndInOrder) {
  std::string original;
  const cutcomments::Rewrite rewrite = short_and_long_stretches(size_t{12} << 20, original);
  ASSERT_GT(rewrite.size(), size_t{8} << 20);
  EXPECT_EQ(through_pipe(rewrite), rewrite.text());
}

TEST(WriteRewrite, AFailedWriteOfALongResultSaysWhy) {
  std::string original;
  const cutcomments::Rewrite rewrite = short_and_long_stretches(size_t{12} << 20, original);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full here";
  errno = 0;
  EXPECT_FALSE(cutcomments::write_rewrite(full, rewrite));
  EXPECT_EQ(errno, ENOSPC);
  close(full);
}

TEST(WriteRewrite, NothingKeptWritesNothing) {
  cutcomments::Rewrite rewrite;
  rewrite.original = "' all comment\n";
  EXPECT_EQ(through_pipe(rewrite), "");
}

}  // namespace
