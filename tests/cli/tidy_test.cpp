// --tidy on the engine's result: which lines go, which blanks go, which endings come back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.h"
#include "strip.h"

namespace {

struct TidyCase {
  const char* name;
  std::string input;
  std::string expected;
};

class TidyTest : public testing::TestWithParam<TidyCase> {};

// The stretches are in order, none empty and no two touching.
void expect_well_formed(const cutcomments::Rewrite& rewrite) {
  size_t last_end = 0;
  for (size_t i = 0; i < rewrite.kept.size(); ++i) {
    const plugcc::Span& s = rewrite.kept[i];
    EXPECT_LT(s.begin, s.end) << "stretch " << i;
    if (i > 0) {
      EXPECT_LT(last_end, s.begin) << "stretch " << i;
    }
    EXPECT_LE(s.end, rewrite.original.size()) << "stretch " << i;
    last_end = s.end;
  }
}

TEST_P(TidyTest, Layout) {
  cutcomments::Rewrite rewrite;
  std::string error;
  ASSERT_TRUE(cutcomments::strip_comments(GetParam().input, true, rewrite, error)) << error;
  EXPECT_EQ(rewrite.text(), GetParam().expected);
  EXPECT_EQ(rewrite.size(), GetParam().expected.size());
  EXPECT_EQ(rewrite.changed(), GetParam().expected != GetParam().input);
  expect_well_formed(rewrite);
}

const TidyCase kCases[] = {
    // Nothing removed: byte for byte, trailing blanks and blank lines included.
    {"Untouched", "a = 1  \n\n  \t\nb = \"it's\"\r\n", "a = 1  \n\n  \t\nb = \"it's\"\r\n"},
    {"Empty", "", ""},

    // Lines that held only a comment disappear whole.
    {"FirstColumn", "a\n' c\nb\n", "a\nb\n"},
    {"FirstLine", "' c\nb\n", "b\n"},
    {"Indented", "a\n    ' c\nb\n", "a\nb\n"},
    {"IndentedTab", "a\n\t' c\n", "a\n"},
    {"OnlyComment", "' c", ""},
    {"BlockOwnLine", "a\n  /' x '/\nb\n", "a\nb\n"},
    {"BlockOverLines", "a\n/' x\ny '/\nb\n", "a\nb\n"},
    {"BlockThenLineComment", "/' x '/ ' y\nb\n", "b\n"},

    // Blanks between code and a trailing comment go; blanks inside code stay.
    {"Trailing", "x = 1   ' c\ny\n", "x = 1\ny\n"},
    {"TrailingTab", "x = 1\t' c\n", "x = 1\n"},
    {"TrailingNoFeed", "x = 1 ' c", "x = 1"},
    {"TrailingBlock", "x = 1 /' c '/\n", "x = 1\n"},
    {"TrailingBlockThenBlanks", "x = 1 /' c '/   \n", "x = 1\n"},
    {"BlockThenTrailing", "x = 1 /' a '/  ' b\n", "x = 1\n"},
    {"InnerBlockKeepsSpacing", "x = /' c '/ 1\n", "x =  1\n"},
    {"LiteralThenComment", "x = \"a ' b\"  ' c\n", "x = \"a ' b\"\n"},
    {"BlockOpenedAtLineEnd", "x = 1 /' a\nb '/\ny\n", "x = 1\ny\n"},
    {"BlockJoinsLinesAsTheEngineDoes", "a /' x\ny '/ b\n", "a  b\n"},

    // Each line keeps the ending it had.
    {"CrlfTrailing", "x = 1 ' c\r\ny\r\n", "x = 1\r\ny\r\n"},
    {"CrlfFirstColumn", "a\r\n' c\r\nb\r\n", "a\r\nb\r\n"},
    {"CrlfIndented", "a\r\n  ' c\r\nb\r\n", "a\r\nb\r\n"},
    {"CrlfBlockOverLines", "a = 1 /' x\r\ny '/\r\nb\r\n", "a = 1\r\nb\r\n"},
    {"MixedEndings", "a\n' c\r\nb\r\n", "a\nb\r\n"},
    {"LastLineKeepsItsFeed", "a\n' c", "a\n"},
    {"LoneCarriageReturnIsContent", "a ' b\rc\r", "a"},

    // Lines that were blank before stay.
    {"BlankBeforeComment", "a\n\n' c\n\nb\n", "a\n\n\nb\n"},
    {"BlanksOnlyLineBeforeComment", "a\n   \n' c\nb\n", "a\n   \nb\n"},
    {"CrlfBlankBeforeComment", "a\r\n\r\n' c\r\nb\r\n", "a\r\n\r\nb\r\n"},
};

void PrintTo(const TidyCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, TidyTest, testing::ValuesIn(kCases), CaseName());

// Without --tidy the result is the engine's, untouched.
TEST(TidyOff, EngineResultAsItIs) {
  cutcomments::Rewrite rewrite;
  std::string error;
  ASSERT_TRUE(cutcomments::strip_comments("a\n  ' c\nx = 1 ' d\r\n", false, rewrite, error));
  EXPECT_EQ(rewrite.text(), "a\n  \nx = 1 \n");
}

}  // namespace
