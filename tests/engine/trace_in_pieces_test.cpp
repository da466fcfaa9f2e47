// A long text traced in pieces on threads gives the stretches one walk of the whole text
// gives: wherever the pieces meet, whatever is open there.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "engine.h"
#include "engine_testing.h"

namespace {

// Random pieces of the comment syntax, lines that start with what a piece may not start
// with among them.
std::string generated(uint64_t seed, size_t size) {
  static const char* const bits[] = {
      "/'", "'/", "\"", "'", "\n", "\r\n", "x = 1 ", "/'/", " ", "\n'", "\n/", "\"it's /' x\n",
      "' c \"q\"\n", "\n' first column\n", "'$include: 'a.bi'\n", "\n'   $dynamic\n",
      "/' c '/", "\n/' spans\nlines '/", "Print \"can't\"\n' gone\n", "\t", "\n\n"};
  std::mt19937_64 rng(seed);
  std::string s;
  while (s.size() < size) s += bits[rng() % std::size(bits)];
  return s;
}

std::string repeated(const std::string& line, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += line;
  return s;
}

struct PieceCase {
  const char* name;
  std::string (*make)();
};

const PieceCase kCases[] = {
    {"mixed", [] { return generated(1, 60000); }},
    {"mixed_other", [] { return generated(2, 60000); }},
    {"block_comment_over_many_pieces",
     [] { return "a\n/' " + repeated("x = \"q\" ' y\n", 3000) + "'/ b ' c\n" + generated(3, 9000); }},
    {"block_comment_never_closed", [] { return "a ' b\n/' open\n" + generated(4, 30000); }},
    {"first_column_comments", [] { return repeated("x = \"it's\n' c\n'$ meta\n", 2000); }},
    {"lines_starting_with_markers", [] { return repeated("\n/' a '/\n'b\n/c\n", 2000); }},
    {"no_line_feed", [] { return repeated("x = 1 /' a '/ ", 3000); }},
};

class TraceInPiecesTest : public testing::TestWithParam<PieceCase> {};

TEST_P(TraceInPiecesTest, SameStretchesAsOneWalk) {
  const std::string text = GetParam().make();
  std::vector<plugcc::Span> want;
  ASSERT_EQ(plugcc::trace_comments(text.data(), text.size(), want, 1), plugcc::CutStatus::ok);
  for (const size_t threads : {2u, 7u, 64u}) {
    for (const size_t least_piece : {1u, 700u, 20000u}) {
      std::vector<plugcc::Span> got;
      plugcc::choose_pieces(least_piece, threads);
      const plugcc::CutStatus status = plugcc::trace_comments(text.data(), text.size(), got);
      plugcc::choose_pieces(0, 0);
      ASSERT_EQ(status, plugcc::CutStatus::ok);
      ASSERT_EQ(got.size(), want.size()) << threads << " threads, pieces of " << least_piece;
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_TRUE(got[i].begin == want[i].begin && got[i].end == want[i].end)
            << "stretch " << i << ", " << threads << " threads, pieces of " << least_piece;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Texts, TraceInPiecesTest, testing::ValuesIn(kCases), CaseName());

}  // namespace
