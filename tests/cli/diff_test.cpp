// The unified diff of --diff: its exact layout on small cases, and that applying it gives
// the new text back on many generated ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "strip.h"
#include "unified_diff.h"

namespace {

using cutcomments::Output;
using cutcomments::Rewrite;

// A text written with the stretches a rewrite removes in brackets: "a[ ' c]\n" is the
// original "a ' c\n" with " ' c" removed. Brackets appear in no text of these tests.
struct Marked {
  std::string original;
  Rewrite rewrite;
};

Marked parse_marked(const std::string& marked) {
  Marked m;
  bool removing = false;
  for (const char c : marked) {
    if (c == '[' || c == ']') {
      removing = c == '[';
      continue;
    }
    if (!removing) cutcomments::append_kept(m.rewrite.kept, m.original.size(), m.original.size() + 1);
    m.original.push_back(c);
  }
  return m;
}

std::string diff_of(const std::string& marked, const std::string& path = "f.bas") {
  Marked m = parse_marked(marked);
  m.rewrite.original = m.original;
  Output out;
  cutcomments::unified_diff(m.rewrite, path, out);
  return out.take();
}

std::string numbered_lines(int first, int last, const std::string& suffix = "") {
  std::string text;
  for (int i = first; i <= last; ++i) text += "l" + std::to_string(i) + suffix + "\n";
  return text;
}

struct DiffCase {
  const char* name;
  std::string marked;          // the original, the removed stretches in brackets
  std::string expected_hunks;  // what follows the two header lines
};

class DiffLayoutTest : public testing::TestWithParam<DiffCase> {};

TEST_P(DiffLayoutTest, Hunks) {
  const DiffCase& c = GetParam();
  EXPECT_EQ(diff_of(c.marked), "--- f.bas\n+++ f.bas\n" + c.expected_hunks);
}

const DiffCase kLayoutCases[] = {
    // Shortened lines.
    {"ShortenedInTheMiddle", numbered_lines(1, 4) + "l5[ ' c]\n" + numbered_lines(6, 9),
     "@@ -2,7 +2,7 @@\n l2\n l3\n l4\n-l5 ' c\n+l5\n l6\n l7\n l8\n"},
    {"ShortenedFirstLine", "a[x]\nb\n", "@@ -1,2 +1,2 @@\n-ax\n+a\n b\n"},
    {"SingleLineSides", "a[b]\n", "@@ -1 +1 @@\n-ab\n+a\n"},
    {"CarriageReturnIsPartOfTheLine", "a[ ]\r\nb\r\n",
     "@@ -1,2 +1,2 @@\n-a \r\n+a\r\n b\r\n"},
    {"OnlyTheEndingGoes", "a[\r]\nb\n", "@@ -1,2 +1,2 @@\n-a\r\n+a\n b\n"},

    // Gone lines.
    {"LineGone", "a\n[b\n]c\n", "@@ -1,3 +1,2 @@\n a\n-b\n c\n"},
    {"FirstLinesGone", "[x\ny\n]a\n", "@@ -1,3 +1 @@\n-x\n-y\n a\n"},
    {"EverythingGone", "[a\nb\n]", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
    {"LastLineWithoutFeedGone", "a\n[' c]",
     "@@ -1,2 +1 @@\n a\n-' c\n\\ No newline at end of file\n"},
    {"GoneLineKeepsItsFeed", "a\n[' c]\nb\n", "@@ -1,3 +1,3 @@\n a\n-' c\n+\n b\n"},

    // Lines joined by a removed line feed.
    {"JoinedByABlock", "a[ x\ny]b\nc\n", "@@ -1,3 +1,2 @@\n-a x\n-yb\n+ab\n c\n"},
    {"GoneLineInsideAJoin", "a[\nx\n]b\n", "@@ -1,3 +1 @@\n-a\n-x\n-b\n+ab\n"},
    {"JoinedToAWholeLine", "a[ x\n]b\n", "@@ -1,2 +1 @@\n-a x\n-b\n+ab\n"},
    {"GoneThenJoined", "[x\n]a[\n]b\n", "@@ -1,3 +1 @@\n-x\n-a\n-b\n+ab\n"},

    // The last line without a line feed.
    {"FeedLostAtTheEnd", "a\nb[\n]",
     "@@ -1,2 +1,2 @@\n a\n-b\n+b\n\\ No newline at end of file\n"},
    {"UnchangedLastLineWithoutFeed", "a[x]\nb\nc",
     "@@ -1,3 +1,3 @@\n-ax\n+a\n b\n c\n\\ No newline at end of file\n"},
    {"LastLineWithoutFeedShortened", "a\nb[x]",
     "@@ -1,2 +1,2 @@\n a\n-bx\n\\ No newline at end of file\n+b\n"
     "\\ No newline at end of file\n"},
    {"JoinedIntoTheLastLine", "a[\nb]",
     "@@ -1,2 +1 @@\n-a\n-b\n\\ No newline at end of file\n+a\n"
     "\\ No newline at end of file\n"},

    // Changes six lines apart share a hunk, seven apart do not.
    {"CloseChangesShareAHunk", "l1[x]\n" + numbered_lines(2, 7) + "l8[x]\n",
     "@@ -1,8 +1,8 @@\n-l1x\n+l1\n l2\n l3\n l4\n l5\n l6\n l7\n-l8x\n+l8\n"},
    {"FarChangesSplit", "l1[x]\n" + numbered_lines(2, 8) + "l9[x]\n",
     "@@ -1,4 +1,4 @@\n-l1x\n+l1\n l2\n l3\n l4\n@@ -6,4 +6,4 @@\n l6\n l7\n l8\n-l9x\n"
     "+l9\n"},
    {"EveryLineChanged", numbered_lines(1, 3, "[x]"),
     "@@ -1,3 +1,3 @@\n-l1x\n-l2x\n-l3x\n+l1\n+l2\n+l3\n"},
};
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, DiffLayoutTest, testing::ValuesIn(kLayoutCases), CaseName());

TEST(UnifiedDiff, NothingRemovedGivesNothing) {
  EXPECT_EQ(diff_of(""), "");
  EXPECT_EQ(diff_of("a\nb"), "");
  EXPECT_EQ(diff_of("a\n[]b\n"), "");
}

// Names patch would misread are quoted as diff(1) quotes them; plain ones stay as they are.
TEST(UnifiedDiff, HeadersQuoteOddNames) {
  const struct {
    std::string path;
    std::string header;
  } cases[] = {
      {"src/a-b_c.bas", "src/a-b_c.bas"},
      {"with space.bas", "\"with space.bas\""},
      {"tab\there.bas", "\"tab\\there.bas\""},
      {"line\nfeed.bas", "\"line\\nfeed.bas\""},
      {"say \"hi\".bas", "\"say \\\"hi\\\".bas\""},
      {"back\\slash.bas", "\"back\\\\slash.bas\""},
      {"esc\x1b.bas", "\"esc\\033.bas\""},
      {"caf\xc3\xa9.bas", "caf\xc3\xa9.bas"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cutcomments::quoted_name(c.path), c.header) << c.path;
    EXPECT_EQ(diff_of("a[b]\n", c.path).substr(0, c.header.size() + 5), "--- " + c.header + "\n");
  }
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

// Generated texts with stretches removed at random, with and without a final line feed, CRLF
// and blank lines: applying the diff to the original must give the rewrite's result.
TEST(UnifiedDiff, AppliesToGiveTheResult) {
  std::mt19937 random(7);
  const char alphabet[] = "ab \r\n\n";
  for (int round = 0; round < 2000; ++round) {
    std::string original;
    const size_t len = random() % 60;
    for (size_t i = 0; i < len; ++i) original += alphabet[random() % (sizeof alphabet - 1)];
    Rewrite rewrite;
    rewrite.original = original;
    for (size_t pos = 0; pos < len;) {
      const size_t run = 1 + random() % 8;
      const size_t end = std::min(len, pos + run);
      if (random() % 3 != 0) cutcomments::append_kept(rewrite.kept, pos, end);
      pos = end;
    }
    Output out;
    cutcomments::unified_diff(rewrite, "f", out);
    const std::string diff = out.take();
    SCOPED_TRACE("round " + std::to_string(round) + ": " + testing::PrintToString(original));
    EXPECT_EQ(diff.empty(), !rewrite.changed());
    EXPECT_EQ(apply_diff(original, diff), rewrite.text()) << diff;
  }
}

}  // namespace
