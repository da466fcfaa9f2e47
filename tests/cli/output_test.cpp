// The plain filter's writer: the kept stretches of a text, many to a system call, arrive
// whole and in order.
#include <gtest/gtest.h>
#include <unistd.h>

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
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, n);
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

TEST(WriteRewrite, NothingKeptWritesNothing) {
  cutcomments::Rewrite rewrite;
  rewrite.original = "' all comment\n";
  EXPECT_EQ(through_pipe(rewrite), "");
}

}  // namespace
