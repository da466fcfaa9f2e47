// The rule that keeps a comment whole where its removal would change the code, on the
// engine's own results: what goes back, which comments are named, and that a result already
// keeping the code is left exactly as the engine made it.
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "case_name.h"
#include "keep_whole_cases.h"
#include "language/keep_whole.h"
#include "plugins/plug_cut_comments/engine/engine.h"

namespace {

std::vector<plugcc::Span> engine_kept(const std::string& text) {
  std::vector<plugcc::Span> kept;
  EXPECT_EQ(plugcc::trace_comments(text.data(), text.size(), kept), plugcc::CutStatus::ok);
  return kept;
}

std::string made_of(const std::string& text, const std::vector<plugcc::Span>& kept) {
  std::string out;
  for (const plugcc::Span& s : kept) out.append(text, s.begin, s.end - s.begin);
  return out;
}

std::vector<KeepWholeCase> whole_documents() {
  std::vector<KeepWholeCase> rows;
  for (const KeepWholeCase& c : keep_whole_cases()) {
    if (!c.selection) rows.push_back(c);
  }
  return rows;
}

// `same` is how many stretches at the start the rule left as they were: those, and no more.
void expect_same_before(const std::vector<plugcc::Span>& before,
                        const std::vector<plugcc::Span>& after, size_t same) {
  const auto equal = [](const plugcc::Span& a, const plugcc::Span& b) {
    return a.begin == b.begin && a.end == b.end;
  };
  ASSERT_LE(same, std::min(before.size(), after.size()));
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(same),
                         after.begin(), equal));
  if (same < before.size() && same < after.size()) {
    EXPECT_FALSE(equal(before[same], after[same])) << same;
  } else {
    EXPECT_NE(before.size(), after.size());  // it was changed: one list goes on
  }
}

class KeepWhole : public testing::TestWithParam<KeepWholeCase> {};

TEST_P(KeepWhole, PutsBackWhatMustStayAndNamesTheComments) {
  const KeepWholeCase& c = GetParam();
  std::vector<plugcc::Span> kept = engine_kept(c.text);
  const std::vector<plugcc::Span> before = kept;
  std::vector<language::KeptComment> comments;
  size_t same = 0;
  EXPECT_TRUE(language::keep_code_whole(c.text, kept, &comments, 1, &same));
  EXPECT_EQ(made_of(c.text, kept), c.expected);
  expect_same_before(before, kept, same);
  ASSERT_EQ(comments.size(), c.kept.size());
  for (size_t i = 0; i < comments.size(); ++i) {
    EXPECT_EQ(comments[i].line, c.kept[i].line) << i;
    EXPECT_STREQ(language::cause_text(comments[i].cause), c.kept[i].cause) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepWhole, testing::ValuesIn(whole_documents()), CaseName());

TEST(KeepWhole, ResultThatKeepsTheCodeStaysTheEngines) {
  for (const std::string text :
       {"a = 1 /' note '/ + 2 ' sum\n", "x = \"it's\" ' c\r\n' d\r\ny\r\n", "REM it's\nx\n", ""}) {
    std::vector<plugcc::Span> kept = engine_kept(text);
    const std::vector<plugcc::Span> before = kept;
    size_t same = 0;
    EXPECT_FALSE(language::keep_code_whole(text, kept, nullptr, 1, &same)) << text;
    EXPECT_EQ(made_of(text, kept), made_of(text, before)) << text;
    EXPECT_EQ(same, kept.size()) << text;
  }
}

// Only the comments that must stay go back: many harmless ones around nested ones go, at the
// start, in the middle and at the end of a long text, and each kept one is named on its own
// line, however far into the text; threads or not.
TEST(KeepWhole, OnlyTheCommentsThatMustStayGoBack) {
  for (const size_t threads : {size_t{1}, size_t{4}}) {
    std::string text;
    std::string expected;
    std::vector<size_t> lines;
    for (int i = 0; i < 100000; ++i) {
      if (i % 40000 == 0 || i == 99999) {
        text += "/' a /' b '/ c '/\n";
        expected += "/' a /' b '/ c '/\n";
        lines.push_back(2 * static_cast<size_t>(i) + 1);
        text += "\n";
        expected += "\n";
        continue;
      }
      text += "x = " + std::to_string(i) + " ' c\n/' block '/\n";
      expected += "x = " + std::to_string(i) + " \n\n";
    }
    std::vector<plugcc::Span> kept = engine_kept(text);
    const std::vector<plugcc::Span> before = kept;
    std::vector<language::KeptComment> comments;
    size_t same = 0;
    EXPECT_TRUE(language::keep_code_whole(text, kept, &comments, threads, &same));
    EXPECT_EQ(made_of(text, kept), expected);
    expect_same_before(before, kept, same);
    ASSERT_EQ(comments.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(comments[i].line, lines[i]) << i;
      EXPECT_EQ(comments[i].cause, language::Cause::nested_block) << i;
    }
  }
}

TEST(UncutPart, LeavesOutWhatTheEndsCut) {
  const std::string text = "s = \"ab ' c\" ' d\n/' e\nf '/ g\n";
  const auto part = [&](size_t b, size_t e) {
    const plugcc::Span p = language::uncut_part(text, b, e);
    return std::make_pair(p.begin, p.end);
  };
  EXPECT_EQ(part(0, text.size()), std::make_pair(size_t{0}, text.size()));
  EXPECT_EQ(part(6, text.size()), std::make_pair(size_t{12}, text.size()));  // in the literal
  EXPECT_EQ(part(15, text.size()), std::make_pair(size_t{16}, text.size()));  // in ' d
  EXPECT_EQ(part(0, 20), std::make_pair(size_t{0}, size_t{17}));  // the block comment is cut
  EXPECT_GE(part(18, 22).first, part(18, 22).second);             // all inside the block
}

}  // namespace

// A process held to fewer cores (taskset, a container's share) compares on those alone: more
// threads than cores only take turns.
TEST(KeepWhole, ComparesOnTheCoresThisProcessMayUse) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const size_t threads = language::comparing_threads();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(threads, 1u);
}
