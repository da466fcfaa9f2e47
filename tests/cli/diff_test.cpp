// The unified diff of --diff: its exact layout on small cases, and that applying it gives
// the new text back on many generated ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "unified_diff.h"

namespace {

using cutcomments::unified_diff;

std::string numbered_lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) text += "l" + std::to_string(i) + "\n";
  return text;
}

struct DiffCase {
  const char* name;
  std::string before;
  std::string after;
  std::string expected_hunks;  // what follows the two header lines
};

class DiffLayoutTest : public testing::TestWithParam<DiffCase> {};

TEST_P(DiffLayoutTest, Hunks) {
  const DiffCase& c = GetParam();
  EXPECT_EQ(unified_diff(c.before, c.after, "f.bas"), "--- f.bas\n+++ f.bas\n" + c.expected_hunks);
}

const DiffCase kLayoutCases[] = {
    {"ChangeInTheMiddle", numbered_lines(1, 9),
     numbered_lines(1, 4) + "L5\n" + numbered_lines(6, 9),
     "@@ -2,7 +2,7 @@\n l2\n l3\n l4\n-l5\n+L5\n l6\n l7\n l8\n"},
    {"ChangeOnFirstLine", "a\nb\n", "A\nb\n", "@@ -1,2 +1,2 @@\n-a\n+A\n b\n"},
    {"LineRemoved", "a\nb\nc\n", "a\nc\n", "@@ -1,3 +1,2 @@\n a\n-b\n c\n"},
    {"SingleLineSides", "a\n", "b\n", "@@ -1 +1 @@\n-a\n+b\n"},
    {"EverythingRemoved", "a\nb\n", "", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
    {"AddedToEmpty", "", "a\n", "@@ -0,0 +1 @@\n+a\n"},
    {"FeedLostAtTheEnd", "a\nb\n", "a\nb",
     "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
    {"UnchangedLastLineWithoutFeed", "a\nb\nc", "A\nb\nc",
     "@@ -1,3 +1,3 @@\n-a\n+A\n b\n c\n\\ No newline at end of file\n"},
    {"CarriageReturnIsPartOfTheLine", "a \r\nb\r\n", "a\r\nb\r\n",
     "@@ -1,2 +1,2 @@\n-a \r\n+a\r\n b\r\n"},
    // Changes six lines apart share a hunk, seven apart do not.
    {"CloseChangesShareAHunk", numbered_lines(1, 8), "L1\n" + numbered_lines(2, 7) + "L8\n",
     "@@ -1,8 +1,8 @@\n-l1\n+L1\n l2\n l3\n l4\n l5\n l6\n l7\n-l8\n+L8\n"},
    {"FarChangesSplit", numbered_lines(1, 9), "L1\n" + numbered_lines(2, 8) + "L9\n",
     "@@ -1,4 +1,4 @@\n-l1\n+L1\n l2\n l3\n l4\n@@ -6,4 +6,4 @@\n l6\n l7\n l8\n-l9\n+L9\n"},
};

void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, DiffLayoutTest, testing::ValuesIn(kLayoutCases),
                         [](const testing::TestParamInfo<DiffCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(UnifiedDiff, EqualTextsGiveNothing) {
  EXPECT_EQ(unified_diff("", "", "f"), "");
  EXPECT_EQ(unified_diff("a\nb", "a\nb", "f"), "");
}

// "-start,count" or "+start,count" at `at` in a hunk header; a missing count is 1.
void read_range(const std::string& header, size_t at, size_t& start, size_t& count) {
  size_t used = 0;
  start = std::stoul(header.substr(at), &used);
  count = header[at + used] == ',' ? std::stoul(header.substr(at + used + 1)) : 1;
}

size_t count_lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Applies a diff the way patch does, checking each hunk's ranges and each context and
// removed line against `before`; a mismatch fails the test.
std::string apply_diff(const std::string& before, const std::string& diff) {
  std::vector<std::string> old_lines;
  for (size_t pos = 0; pos < before.size();) {
    size_t end = before.find('\n', pos);
    end = end == std::string::npos ? before.size() : end + 1;
    old_lines.push_back(before.substr(pos, end - pos));
    pos = end;
  }
  std::vector<std::string> diff_lines;
  std::istringstream in(diff);
  for (std::string line; std::getline(in, line);) diff_lines.push_back(line);
  std::string after;
  size_t next_old = 0;  // 0-based
  size_t old_left = 0;  // lines the current hunk still owes on each side
  size_t new_left = 0;
  char last = 0;
  for (size_t i = 2; i < diff_lines.size(); ++i) {
    const std::string& d = diff_lines[i];
    if (d.rfind("@@ -", 0) == 0) {
      EXPECT_EQ(old_left + new_left, 0u) << "short hunk before " << d;
      size_t old_start, new_start;
      read_range(d, 4, old_start, old_left);
      read_range(d, d.find(" +") + 2, new_start, new_left);
      const size_t first = old_left == 0 ? old_start : old_start - 1;
      EXPECT_GE(first, next_old) << "hunks out of order: " << d;
      for (; next_old < first && next_old < old_lines.size(); ++next_old) after += old_lines[next_old];
      EXPECT_EQ(count_lines(after), new_left == 0 ? new_start : new_start - 1) << d;
      continue;
    }
    if (d.rfind("\\ No newline", 0) == 0) {
      if (last != '-' && !after.empty() && after.back() == '\n') after.pop_back();
      continue;
    }
    last = d[0];
    const std::string body = d.substr(1) + "\n";
    if (d[0] == ' ' || d[0] == '-') {
      EXPECT_GT(old_left--, 0u) << "hunk too long";
      EXPECT_LT(next_old, old_lines.size());
      if (next_old >= old_lines.size()) return after;
      const std::string& old = old_lines[next_old++];
      EXPECT_TRUE(old == body || old + "\n" == body) << "line " << next_old << " differs";
    }
    if (d[0] == ' ' || d[0] == '+') {
      EXPECT_GT(new_left--, 0u) << "hunk too long";
      after += body;
    }
  }
  EXPECT_EQ(old_left + new_left, 0u) << "short last hunk";
  for (; next_old < old_lines.size(); ++next_old) after += old_lines[next_old];
  return after;
}

// Generated texts where lines are dropped, changed and added at random, with and without a
// final line feed: the diff must take each one to the other.
TEST(UnifiedDiff, AppliesToGiveTheNewText) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string before;
    std::string after;
    const int lines = static_cast<int>(random() % 40);
    for (int i = 0; i < lines; ++i) {
      const std::string line = "x" + std::to_string(random() % 5) + "\n";  // repeats on purpose
      before += line;
      switch (random() % 6) {
        case 0: break;                                  // dropped
        case 1: after += "y" + line; break;             // changed
        case 2: after += line + "new\n"; break;         // one added after it
        default: after += line;
      }
    }
    if (random() % 3 == 0 && !before.empty()) before.pop_back();
    if (random() % 3 == 0 && !after.empty()) after.pop_back();
    SCOPED_TRACE("round " + std::to_string(round));
    EXPECT_EQ(apply_diff(before, unified_diff(before, after, "f")), after);
  }
}

}  // namespace
