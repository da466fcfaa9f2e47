// TMULTICOMMENTSLINEPOSITIONS: which lines lie inside a stored multi-line range.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "alloc_switch.h"
#include "case_name.h"
#include "tlist/tmulticommentslinepositions.h"

namespace {

// Builds a list from braced pairs for one test: the constructor appends the pairs in the order
// given, and the destructor calls DELALL, so the nodes are released even when a failed ASSERT
// leaves the test early.
struct Ranges {
  TMULTICOMMENTSLINEPOSITIONS list{};
  explicit Ranges(const std::vector<std::pair<int, int>>& ranges) {
    for (auto [start, end] : ranges) list.ADDLAST(start, end);
  }
  ~Ranges() { list.DELALL(); }
};

struct IsinCase {
  const char* name;
  friend void PrintTo(const IsinCase& c, std::ostream* os) { *os << c.name; }
  std::vector<std::pair<int, int>> ranges;
  int line;
  int32_t expected;
};

class LineRangesIsin : public ::testing::TestWithParam<IsinCase> {};

TEST_P(LineRangesIsin, AnswersInclusiveMultiLineRanges) {
  const IsinCase& c = GetParam();
  Ranges r(c.ranges);
  EXPECT_EQ(r.list.ISIN(c.line), c.expected);
  // One-line and reversed ranges are stored and counted although ISIN never matches them: {5, 5}
  // with {4, 6} must give a count of 2.
  EXPECT_EQ(r.list.ICOUNT, static_cast<int32_t>(c.ranges.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineRangesIsin,
    ::testing::Values(IsinCase{"empty", {}, 0, 0},
                      // Both ends count
                      IsinCase{"before", {{10, 12}}, 9, 0}, IsinCase{"start", {{10, 12}}, 10, 1},
                      IsinCase{"inside", {{10, 12}}, 11, 1}, IsinCase{"end", {{10, 12}}, 12, 1},
                      IsinCase{"after", {{10, 12}}, 13, 0},
                      // A one-line comment never counts, not even for its own line
                      IsinCase{"one_line", {{5, 5}}, 5, 0},
                      IsinCase{"one_line_inside_other", {{5, 5}, {4, 6}}, 5, 1},
                      // Reversed ranges hold nothing
                      IsinCase{"reversed_start", {{8, 3}}, 8, 0},
                      IsinCase{"reversed_middle", {{8, 3}}, 5, 0},
                      // Overlaps: any range will do
                      IsinCase{"overlap_first", {{1, 4}, {3, 9}}, 3, 1},
                      IsinCase{"overlap_second", {{1, 4}, {3, 9}}, 9, 1},
                      // Signed comparison
                      IsinCase{"negative", {{-3, 2}}, -1, 1},
                      IsinCase{"below_negative", {{-3, 2}}, -4, 0},
                      IsinCase{"extremes", {{INT32_MIN, INT32_MAX}}, 0, 1}),
    CaseName());

TEST(LineRanges, AddlastLinksInOrder) {
  Ranges r({{1, 2}, {5, 5}, {3, 4}});
  ASSERT_NE(r.list.PFIRST, nullptr);
  EXPECT_EQ(r.list.PFIRST->ISTARTLINE, 1);
  EXPECT_EQ(r.list.PFIRST->PNEXT->ISTARTLINE, 5);
  EXPECT_EQ(r.list.PLAST, r.list.PFIRST->PNEXT->PNEXT);
  EXPECT_EQ(r.list.PLAST->IENDLINE, 4);
  EXPECT_EQ(r.list.PLAST->PNEXT, nullptr);
}

TEST(LineRanges, NoMemoryLeavesListUnchanged) {
  Ranges r({{1, 3}});
  alloc_switch::arm({1});
  r.list.ADDLAST(7, 9);
  alloc_switch::disarm();
  EXPECT_EQ(r.list.ICOUNT, 1);
  EXPECT_EQ(r.list.PLAST, r.list.PFIRST);
  EXPECT_EQ(r.list.ISIN(8), 0);
}

TEST(LineRanges, DelallLeavesReusableEmptyList) {
  Ranges r({{1, 3}, {4, 6}});
  r.list.DELALL();
  EXPECT_EQ(r.list.PFIRST, nullptr);
  EXPECT_EQ(r.list.PLAST, nullptr);
  EXPECT_EQ(r.list.ICOUNT, 0);
  EXPECT_EQ(r.list.ISIN(2), 0);
  // Adding after DELALL proves that both end pointers were reset, since a stale PLAST would link
  // the new node to released memory.
  r.list.ADDLAST(10, 20);
  EXPECT_EQ(r.list.ISIN(15), 1);
  EXPECT_EQ(r.list.ICOUNT, 1);
}

}  // namespace
