// Pieces' results, each at its piece's own place in one buffer, are moved down to join at its
// start by several threads at once: the bytes must come out as one copy after another would
// leave them, however far each part moves and however the parts overlap their destinations.
// The threads are a crew that serves round after round.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "pieces.h"

namespace {

struct Layout {
  const char* name;
  std::vector<plugcc::PartToMove> (*parts)();
};

constexpr size_t kSize = size_t{8} << 20;

// Parts of `length` bytes every `step` bytes, the first `in_place` of them not moving.
std::vector<plugcc::PartToMove> every(size_t step, size_t length, size_t in_place = 0) {
  std::vector<plugcc::PartToMove> parts;
  for (size_t from = 0, i = 0; from + length <= kSize; from += step, ++i) {
    parts.push_back(plugcc::PartToMove{from, i < in_place ? step : length});
  }
  return parts;
}

const Layout kLayouts[] = {
    // One byte dropped in each: every chunk writes over the one before it.
    {"one_byte_gone_from_each", [] { return every(size_t{1} << 20, (size_t{1} << 20) - 1); }},
    {"a_page_gone_from_each", [] { return every(size_t{1} << 20, (size_t{1} << 20) - 4096); }},
    {"a_page_gone_from_small_parts", [] { return every(size_t{3} << 12, size_t{2} << 12); }},
    {"most_of_each_gone", [] { return every(size_t{1} << 20, 1000); }},
    {"small_parts", [] { return every(4096, 3000); }},
    {"first_parts_in_place", [] { return every(size_t{1} << 20, 70000, 3); }},
    {"empty_parts_between",
     [] {
       auto parts = every(size_t{1} << 19, 300000);
       for (size_t i = 1; i < parts.size(); i += 2) parts[i].length = 0;
       return parts;
     }},
};

class JoinInPlace : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    buffer.resize(kSize);
    for (size_t i = 0; i < kSize; ++i) buffer[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    parts = GetParam().parts();
    for (const plugcc::PartToMove& part : parts) want.append(buffer, part.from, part.length);
  }
  std::string buffer;
  std::vector<plugcc::PartToMove> parts;
  std::string want;
  plugcc::Crew crew{4};
};

TEST_P(JoinInPlace, GivesWhatCopiesInOrderGive) {
  const size_t length = plugcc::join_in_place(buffer.data(), parts, crew);
  ASSERT_EQ(length, want.size());
  EXPECT_TRUE(buffer.compare(0, length, want) == 0);  // a mismatch would print megabytes
}

// Parts moved all at once, their ends put aside: where it takes the parts on, the same bytes;
// where it does not, nothing moved.
TEST_P(JoinInPlace, MovedALittleGivesTheSameOrLeavesAllAsItWas) {
  const std::string before = buffer;
  size_t length = 0;
  if (!plugcc::join_moved_a_little(buffer.data(), parts, crew, length)) {
    EXPECT_TRUE(buffer == before);
    return;
  }
  ASSERT_EQ(length, want.size());
  EXPECT_TRUE(buffer.compare(0, length, want) == 0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, JoinInPlace, ::testing::ValuesIn(kLayouts), CaseName());

// What one item throws comes out of the round on the caller's thread once every other item
// is done, and the crew serves the next round.
TEST(Crew, AThrowComesOutAfterTheRoundAndTheCrewGoesOn) {
  plugcc::Crew crew(4);
  std::vector<std::atomic<int>> done(1000);
  EXPECT_THROW(crew.for_each(done.size(),
                             [&](size_t i) {
                               if (i == 10) throw std::runtime_error("item 10");
                               ++done[i];
                             }),
               std::runtime_error);
  for (size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i].load(), i == 10 ? 0 : 1) << i;
  crew.for_each(done.size(), [&](size_t i) { ++done[i]; });
  EXPECT_EQ(done[999].load(), 2);
}

// The crew's own threads take no signal: a host's handlers run on the host's threads.
TEST(Crew, HelpersHaveEverySignalBlocked) {
  plugcc::Crew crew(4);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> helpers_seen{0};
  std::atomic<int> unblocked{0};
  crew.for_each(400, [&](size_t) {
    if (std::this_thread::get_id() == caller) {
      // Holds its item until a helper has taken one, so that one surely does.
      while (helpers_seen.load() == 0) std::this_thread::yield();
      return;
    }
    sigset_t now;
    pthread_sigmask(SIG_BLOCK, nullptr, &now);
    if (sigismember(&now, SIGINT) != 1 || sigismember(&now, SIGTERM) != 1) ++unblocked;
    ++helpers_seen;
  });
  EXPECT_GT(helpers_seen.load(), 0);
  EXPECT_EQ(unblocked.load(), 0);
}

}  // namespace
