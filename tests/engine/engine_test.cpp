// The engine's passes and pipeline on the cases that pin the comment syntax down.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "case_name.h"
#include "engine.h"
#include "literal_map.h"
#include "plugins/plug_cut_comments/exported_procedures.h"

namespace {

// Copies a result out and frees its block, so the caller must not touch `s` afterwards. An empty
// result has to come as a null pointer with zero length and capacity; a block that is not null has
// to hold at least one byte and have room for the zero behind the text.
std::string take(TBYTESTRING s) {
  if (s.PDATA == nullptr) {
    EXPECT_EQ(s.ILENGTH, 0);
    EXPECT_EQ(s.ICAPACITY, 0);
    return {};
  }
  EXPECT_GT(s.ILENGTH, 0);
  EXPECT_GE(s.ICAPACITY, s.ILENGTH + 1);
  EXPECT_EQ(s.PDATA[s.ILENGTH], '\0');
  std::string out(s.PDATA, static_cast<size_t>(s.ILENGTH));
  std::free(s.PDATA);
  return out;
}

// The map has to be built from the same text first: the pass takes the literals from the global
// IARRAYINDEXQUOTES, not from its argument. Both calls get a zero-terminated text, so a case with
// a zero byte inside would be cut short there.
std::string block_pass(const std::string& text) {
  FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
  return take(DELETEMULTILINECOMMENTSPROC(text.c_str()));
}

// Runs the line pass on a text whose block comments are still in it. To this pass the apostrophe
// of an opening marker starts a line comment, so "a /' b\nc\n" gives "a /\nc\n".
std::string line_pass(const std::string& text) {
  FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
  return take(DELETESINGLELINECOMMENTSPROC(text.c_str()));
}

// Needs no map built beforehand, unlike the two helpers above, and passes the length along with
// the text.
std::string pipeline(const std::string& text) {
  plugcc::CutResult r = plugcc::cut_comments(text.data(), text.size());
  EXPECT_EQ(r.status, plugcc::CutStatus::ok);
  return take(r.text);
}

// Reads the map as a caller of the exported array would: from index 0 up to and including the last
// index, stopping at the first entry whose start is not positive. Positions count from 1, so a
// start of 0 marks an unused entry.
std::vector<TQUOTEPOSITIONS> filled_entries(const std::string& text) {
  FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
  std::vector<TQUOTEPOSITIONS> out;
  for (int64_t i = 0; i <= IARRAYINDEXQUOTES.last_index(); ++i) {
    TQUOTEPOSITIONS e = IARRAYINDEXQUOTES.at(i);
    if (e.ISTARTPOS <= 0) break;
    out.push_back(e);
  }
  return out;
}

// `literals` holds the start and end of each literal, counted from 1 with the closing quote
// included: in `x = "it's" ' c` the quotes are bytes 5 and 10. A literal left open ends at the
// line feed, or one past the last byte where the text ends first: `x = "abc'` has 9 bytes and
// gives {5, 10}.
struct MapCase {
  const char* name;
  std::string text;
  std::vector<std::pair<int, int>> literals;
  // Prints the text escaped, so that a failure shows its line feeds and high bytes.
  friend void PrintTo(const MapCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }
};

class LiteralMapTest : public ::testing::TestWithParam<MapCase> {};

TEST_P(LiteralMapTest, MapsEveryLiteral) {
  const MapCase& c = GetParam();
  std::vector<std::pair<int, int>> got;
  for (TQUOTEPOSITIONS e : filled_entries(c.text)) got.emplace_back(e.ISTARTPOS, e.IENDPOS);
  EXPECT_EQ(got, c.literals);
  // None of these cases fills enough entries to make the array grow, so its last index stays at
  // 100.
  EXPECT_EQ(IARRAYINDEXQUOTES.last_index(), 100);
  // The entry right behind the filled ones must read 0, even after a case that filled more; a
  // reader that stops at the first zero start relies on it.
  EXPECT_EQ(IARRAYINDEXQUOTES.at(static_cast<int64_t>(got.size())).ISTARTPOS, 0);
}

// The map knows nothing of comments: a quote inside one opens a literal too, as in
// quote_in_comment. Nor is there an escape: the backslash case closes at the quote after the
// backslash (byte 9), and the quote at byte 11 opens a new literal that runs to the end, 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, LiteralMapTest,
    ::testing::Values(
        // Plain literals
        MapCase{"empty", "", {}}, MapCase{"apostrophe_inside", "x = \"it's\" ' c", {{5, 10}}},
        MapCase{"two", "a = \"x\" + \"y\"", {{5, 7}, {11, 13}}},
        MapCase{"empty_literal", "\"\"", {{1, 2}}},
        // No escapes
        MapCase{"doubled_quote", "\"a\"\"b\"", {{1, 3}, {4, 6}}},
        MapCase{"backslash", "x = !\"a\\\"b\"", {{6, 9}, {11, 12}}},
        // Literals left open
        MapCase{"open_to_line_feed", "x = \"abc\ndef\" ' c\n", {{5, 9}, {13, 18}}},
        MapCase{"carriage_return_inside", "x = \"ab\r\nc", {{5, 9}}},
        MapCase{"open_to_end", "x = \"abc'", {{5, 10}}},
        MapCase{"open_to_final_line_feed", "x = \"abc'\n", {{5, 10}}},
        MapCase{"closed_by_last_byte", "x = \"a'b\"", {{5, 9}}},
        MapCase{"lone_quote", "x = \"", {{5, 6}}}, MapCase{"lone_quote_lf", "x = \"\n", {{5, 6}}},
        MapCase{"quote_in_comment", "x = 1 ' say \"hi\ny = 2 ' c\n", {{13, 16}}},
        MapCase{"high_bytes", "\xff\"\xfe\x80\"", {{2, 5}}}),
    CaseName());

// The last index starts at 100 and moves up by ten when the filled entries reach it and the build
// goes on: 99 literals leave it at 100, 100 closed ones make it 110, and 110 make it 120.
TEST(LiteralMapBounds, GrowsByTenBehindTheFilledEntries) {
  struct Row {
    std::string text;
    size_t filled;
    int64_t last_index;
  };
  auto closed = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\"a\" ";
    return s;
  };
  const Row rows[] = {
      {closed(99), 99, 100},
      {closed(100), 100, 110},
      {closed(99) + "\"open", 100, 100},  // no quote after the last: the build ends first
      {closed(99) + "\"open\n\"", 101, 110},
      {closed(109), 109, 110},
      {closed(110), 110, 120},
      {closed(1000), 1000, 1010},
  };
  for (const Row& r : rows) {
    FILLVALUESQUOTESPOSITIONSPROC(r.text.c_str());
    EXPECT_EQ(IARRAYINDEXQUOTES.filled(), r.filled) << r.text.size();
    EXPECT_EQ(IARRAYINDEXQUOTES.last_index(), r.last_index) << r.text.size();
    // However many literals there are, the last entry stays unfilled, so a reader looking for a
    // zero start finds one within the array.
    EXPECT_EQ(IARRAYINDEXQUOTES.at(IARRAYINDEXQUOTES.last_index()).ISTARTPOS, 0);
  }
  // A null text counts as an empty one. Coming after the row of 1000 literals, it also shows that
  // a build starts over and brings the last index back to 100.
  FILLVALUESQUOTESPOSITIONSPROC(nullptr);
  EXPECT_EQ(IARRAYINDEXQUOTES.filled(), 0u);
  EXPECT_EQ(IARRAYINDEXQUOTES.last_index(), 100);
}

// A copy, because the next build overwrites the shared map.
std::vector<TQUOTEPOSITIONS> map_entries() {
  return {IARRAYINDEXQUOTES.begin(), IARRAYINDEXQUOTES.end()};
}

// The sizes are compared first: std::equal is given no end for `b` and would read past it if `b`
// were shorter.
bool same_entries(const std::vector<TQUOTEPOSITIONS>& a, const std::vector<TQUOTEPOSITIONS>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](TQUOTEPOSITIONS x, TQUOTEPOSITIONS y) {
           return x.ISTARTPOS == y.ISTARTPOS && x.IENDPOS == y.IENDPOS;
         });
}

// The build from a zero-terminated text finds its end and its literals in whole aligned blocks:
// wherever the text starts in a block, and right before a page that may not be read, it gives
// the map the build from the text and its length gives.
TEST(LiteralMapBuild, SameMapWhereverTheTextStandsAndEnds) {
  // Every third line leaves its literal open, so in this text literals end at line feeds as well
  // as at quotes.
  std::string long_text;
  for (int i = 0; long_text.size() < 700; ++i) {
    long_text += i % 3 == 0 ? "x = \"it's\n" : "a = \"b\" + \"\" ' \"c\n";
  }
  // The text with 63 letters puts its first quote on the last byte of a 64-byte block when it
  // starts on a block boundary, and on the first byte of the next block when it starts one byte
  // later.
  const std::string texts[] = {"", "\"", "x = \"abc\ndef\" ' c\n", "\"a\"\"b\"",
                               std::string(63, 'a') + "\"" + std::string(70, 'b') + "\"\n\"",
                               long_text};
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // The texts go into the second page. The third is made unreadable, so a read that crosses into
  // it fails at once.
  void* mapped = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* pages = static_cast<char*>(mapped);
  ASSERT_EQ(mprotect(pages + 2 * page, page, PROT_NONE), 0);  // reading it would crash the test
  for (const std::string& text : texts) {
    // The build from pointer and length gives the reference that each placement below is compared
    // with.
    ASSERT_TRUE(IARRAYINDEXQUOTES.build(text.data(), text.size()));
    const std::vector<TQUOTEPOSITIONS> want = map_entries();
    const int64_t want_last = IARRAYINDEXQUOTES.last_index();
    // A page starts on a block boundary, so these 64 offsets cover every start within a 64-byte
    // block.
    std::vector<size_t> offsets;
    for (size_t at = 0; at < 64; ++at) offsets.push_back(page + at);
    offsets.push_back(2 * page - text.size() - 1);  // the zero is the page's last byte
    for (const size_t at : offsets) {
      // The pages are not cleared between copies, so bytes of earlier copies, quotes among them,
      // can stand just before the text and behind its zero. Neither may get into the map.
      std::memcpy(pages + at, text.c_str(), text.size() + 1);
      FILLVALUESQUOTESPOSITIONSPROC(pages + at);
      EXPECT_TRUE(same_entries(map_entries(), want)) << text.size() << " bytes at " << at;
      EXPECT_EQ(IARRAYINDEXQUOTES.last_index(), want_last);
    }
  }
  munmap(mapped, 3 * page);
}

// Shared by the suites of the block pass, the line pass and the pipeline. `expected` belongs to
// the suite the case is listed in: marker_in_line_comment appears in two of them with different
// results.
struct PassCase {
  const char* name;
  std::string text;
  std::string expected;
  friend void PrintTo(const PassCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }
};

class BlockPassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(BlockPassTest, RemovesBlockComments) {
  EXPECT_EQ(block_pass(GetParam().text), GetParam().expected);
}

// A comment ends at the first closing marker, even one within quotes, and one that is never closed
// stays as text. The apostrophe of the opening marker may also serve the closing one, so `/'/` is
// a whole comment. In literal_open_inside_comment the quote inside the first comment opens a
// literal that runs to the end of the text; the second opening marker lies in that literal and is
// kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlockPassTest,
    ::testing::Values(
        PassCase{"inline", "a /' b '/ c\n", "a  c\n"},
        PassCase{"spans_lines", "a /' b\nc '/ d\n", "a  d\n"},
        PassCase{"marker_in_literal", "x = \"/' no '/\"\n", "x = \"/' no '/\"\n"},
        PassCase{"touching", "/'a'//'b'/c\n", "c\n"},
        PassCase{"no_nesting", "/' a /' b '/ c '/ d\n", " c '/ d\n"},
        PassCase{"shared_apostrophe", "a /'/ b '/ c\n", "a  b '/ c\n"},
        PassCase{"shared_apostrophe_alone", "/'/", ""},
        PassCase{"close_in_literal", "/' \"'/\" '/ x\n", "\" '/ x\n"},
        PassCase{"unclosed", "a /' b\nc\n", "a /' b\nc\n"},
        PassCase{"unclosed_after_one", "a /' b '/ c /' d\n", "a  c /' d\n"},
        PassCase{"literal_then_unclosed", "x = \"/'\" /' d\n", "x = \"/'\" /' d\n"},
        PassCase{"stray_close", "a '/ b\n", "a '/ b\n"},
        PassCase{"lone_open", "/'", "/'"},
        PassCase{"empty", "", ""},
        // An opening marker inside a line comment is comment text: no code is swallowed.
        PassCase{"marker_in_line_comment", "a ' x /' y\nb = 2\n/' z '/\n", "a ' x /' y\nb = 2\n\n"},
        PassCase{"line_comment_without_line_feed", "a ' /' b '/", "a ' /' b '/"},
        PassCase{"apostrophe_in_literal", "s = \"it's\" /' c '/ t\n", "s = \"it's\"  t\n"},
        // Former bugs
        PassCase{"literal_open_inside_comment", "/' \" '/ /' x '/ y", " /' x '/ y"}),
    CaseName());

class LinePassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(LinePassTest, RemovesLineComments) {
  EXPECT_EQ(line_pass(GetParam().text), GetParam().expected);
}

// A comment runs up to its line feed, a carriage return before that included. In the first column
// it also takes the line feed before it, so the whole line disappears: "a\n' c\nb\n" becomes
// "a\nb\n". That line feed stays if it ends an open literal, and at the start of the text there is
// none to take, which leaves an empty line in both cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, LinePassTest,
    ::testing::Values(
        PassCase{"trailing", "x = 1 ' c\ny = 2\n", "x = 1 \ny = 2\n"},
        PassCase{"first_column", "a\n' c\nb\n", "a\nb\n"},
        PassCase{"two_first_column", "a\n' c\n' d\nb", "a\nb"},
        PassCase{"trailing_then_first_column", "a ' x\n' y\nb", "a \nb"},
        PassCase{"crlf", "a\r\n' c\r\nb\r\n", "a\r\nb\r\n"},
        PassCase{"indented", "a\n  ' c\nb\n", "a\n  \nb\n"},
        PassCase{"at_text_start", "' c\nb\n", "\nb\n"},
        PassCase{"last_line", "a\n' c", "a"},
        PassCase{"whole_text", "' c", ""}, PassCase{"apostrophe", "'", ""},
        PassCase{"two_apostrophes", "''", ""},
        PassCase{"doubled", "x = 1 '' c\n", "x = 1 \n"},
        PassCase{"in_literal", "x = \"it's\" ' c\n", "x = \"it's\" \n"},
        PassCase{"open_literal", "x = \"it's\ny = 1 ' c\n", "x = \"it's\ny = 1 \n"},
        PassCase{"open_literal_keeps_line_feed", "x = \"it's\n' comment\ny = 1\n",
                 "x = \"it's\n\ny = 1\n"},
        PassCase{"reopened_literal", "x = \"abc\ndef\" ' c\n", "x = \"abc\ndef\" ' c\n"},
        PassCase{"open_to_end", "x = \"abc'", "x = \"abc'"},
        PassCase{"carriage_return_only", "a ' b\rc\r", "a "},
        PassCase{"left_by_block_pass", "a /' b\nc\n", "a /\nc\n"},
        PassCase{"stray_close", " c '/ d\n", " c \n"}, PassCase{"empty", "", ""},
        PassCase{"high_bytes", "\xe4\xf6 ' \xfc\n", "\xe4\xf6 \n"}),
    CaseName());

class PipelineTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(PipelineTest, StripsAllComments) {
  EXPECT_EQ(pipeline(GetParam().text), GetParam().expected);
}

// Literals are judged anew once the block comments are gone. In joined_lines_make_a_literal the
// removed block held the line feed, so the quote behind it now opens a literal on the joined line,
// and the apostrophe after that quote no longer starts a comment.
INSTANTIATE_TEST_SUITE_P(
    Cases, PipelineTest,
    ::testing::Values(
        PassCase{"overview", "a = 1 /' note '/ + 2 ' sum\n", "a = 1  + 2 \n"},
        PassCase{"marker_in_line_comment", "a ' x /' y\nb = 2\n/' z '/\n", "a \nb = 2\n\n"},
        PassCase{"joined_lines_make_a_literal", "x = 1 /' \"\n '/ \" ' e", "x = 1  \" ' e"},
        PassCase{"only_comments", "' a\n/' b '/\n", "\n\n"},
        PassCase{"crlf", "a = 1 ' c\r\n' d\r\nb\r\n", "a = 1 \nb\r\n"},
        PassCase{"empty", "", ""}),
    CaseName());

// A metacommand is the same in every path that runs the line pass: the exported pass (on
// the text as given) and the pipeline, plain, traced and as stretches alone (block comments
// gone first).
struct MetacommandCase {
  const char* name;
  std::string text;
  // Kept apart from the pipeline's result because the two differ where a block comment is
  // involved: for "a /' '$include: 'x.bi' '/ b\n" the line pass alone gives "a /\n", the pipeline
  // "a  b\n".
  std::string line_pass;
  std::string pipeline;
  friend void PrintTo(const MetacommandCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
  }
};

class MetacommandTest : public ::testing::TestWithParam<MetacommandCase> {};

TEST_P(MetacommandTest, StaysWholeInEveryPath) {
  const MetacommandCase& c = GetParam();
  EXPECT_EQ(line_pass(c.text), c.line_pass);
  EXPECT_EQ(pipeline(c.text), c.pipeline);
  std::vector<plugcc::Span> kept;
  plugcc::CutResult r = plugcc::cut_comments_traced(c.text.data(), c.text.size(), kept);
  ASSERT_EQ(r.status, plugcc::CutStatus::ok);
  std::string rebuilt;
  // Spans are offsets into the original text, counted from 0 with the end left out, unlike the
  // map's positions. Joined in order they must give the result byte for byte.
  for (plugcc::Span s : kept) rebuilt += c.text.substr(s.begin, s.end - s.begin);
  EXPECT_EQ(take(r.text), c.pipeline);
  EXPECT_EQ(rebuilt, c.pipeline);
  // `kept` still holds the spans of the call before. They have to be replaced, not added to, or
  // the rebuilt text would come out twice.
  ASSERT_EQ(plugcc::trace_comments(c.text.data(), c.text.size(), kept), plugcc::CutStatus::ok);
  rebuilt.clear();
  for (plugcc::Span s : kept) rebuilt += c.text.substr(s.begin, s.end - s.begin);
  EXPECT_EQ(rebuilt, c.pipeline);
}

// A comment is a metacommand when only blanks and tabs stand between its apostrophe and a dollar
// sign. Anything else in between, a second apostrophe or a carriage return included, makes it an
// ordinary comment. A comment in the first column after a metacommand still takes the line feed
// before it, as in first_column, where the note's own line feed then ends the metacommand's line.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetacommandTest,
    ::testing::Values(
        // Kept, with the line feed before them
        MetacommandCase{"first_line", "'$lang: \"qb\"\nx = 1 ' c\n", "'$lang: \"qb\"\nx = 1 \n",
                        "'$lang: \"qb\"\nx = 1 \n"},
        MetacommandCase{"first_column", "a = 1\n' $include: 'v.bi'\n' note\n",
                        "a = 1\n' $include: 'v.bi'\n", "a = 1\n' $include: 'v.bi'\n"},
        MetacommandCase{"after_code", "x = 1 '$static\ny = 2 ' c\n", "x = 1 '$static\ny = 2 \n",
                        "x = 1 '$static\ny = 2 \n"},
        MetacommandCase{"crlf", "a\r\n'$dynamic\r\n' c\r\nb\r\n", "a\r\n'$dynamic\r\nb\r\n",
                        "a\r\n'$dynamic\r\nb\r\n"},
        MetacommandCase{"tabs_and_blanks", "a\n' \t \t$include once: 'x.bi'\nb\n",
                        "a\n' \t \t$include once: 'x.bi'\nb\n", "a\n' \t \t$include once: 'x.bi'\nb\n"},
        MetacommandCase{"end_of_text", "x = 1\n'$static", "x = 1\n'$static", "x = 1\n'$static"},
        MetacommandCase{"dollar_ends_the_text", "a\n' $", "a\n' $", "a\n' $"},
        MetacommandCase{"open_literal_inside", "'$include: \"it's\n' c\n", "'$include: \"it's\n",
                        "'$include: \"it's\n"},
        // Not metacommands
        MetacommandCase{"text_starts_with_apostrophe", "a\n''$x\nb\n", "a\nb\n", "a\nb\n"},
        MetacommandCase{"dollar_later", "a ' x $y\n", "a \n", "a \n"},
        MetacommandCase{"dollar_on_next_line", "a '\n$b\n", "a \n$b\n", "a \n$b\n"},
        MetacommandCase{"carriage_return_before_dollar", "a '\r$b\n", "a \n", "a \n"},
        MetacommandCase{"inside_literal", "s = \"'$x\" ' c\n", "s = \"'$x\" \n", "s = \"'$x\" \n"},
        // Inside a block comment it goes with the block; the line pass alone sees no block.
        MetacommandCase{"inside_block", "a /' '$include: 'x.bi' '/ b\n", "a /\n", "a  b\n"},
        MetacommandCase{"inside_block_lines", "/'\n'$include: 'x.bi'\n'/\nb\n",
                        "/\n'$include: 'x.bi'\nb\n", "\nb\n"},
        MetacommandCase{"block_marker_then_dollar", "/'$x '/ y\n", "/'$x '/ y\n", " y\n"}),
    CaseName());

// Mixes the kinds of removal: the block comment goes alone, the comment after `c` leaves its line
// feed, and the one in the first column takes the line feed before it. What remains is "a ", " c "
// and "\nf\n".
TEST(Pipeline, TracesTheStretchesItKeeps) {
  const std::string text = "a /' b '/ c ' d\n' e\nf\n";
  std::vector<plugcc::Span> kept;
  plugcc::CutResult r = plugcc::cut_comments_traced(text.data(), text.size(), kept);
  ASSERT_EQ(r.status, plugcc::CutStatus::ok);
  std::string rebuilt;
  for (plugcc::Span s : kept) rebuilt += text.substr(s.begin, s.end - s.begin);
  EXPECT_EQ(rebuilt, take(r.text));
  EXPECT_EQ(rebuilt, "a  c \nf\n");
}

TEST(Pipeline, RefusesATextTooLongForItsPositions) {
  // Only the length is looked at: a read of the text would run far past these two bytes.
  const char text[] = "'";
  // The map passed in is marked as failed along with the refusal, so that the exported passes that
  // read it next do not work from an older text's entries.
  plugcc::CutResult r =
      plugcc::cut_comments(text, plugcc::kMaxTextLength + 1, &IARRAYINDEXQUOTES);
  EXPECT_EQ(r.status, plugcc::CutStatus::too_long);
  EXPECT_EQ(r.text.PDATA, nullptr);
  EXPECT_TRUE(IARRAYINDEXQUOTES.failed());
  EXPECT_EQ(take(DELETESINGLELINECOMMENTSPROC("a ' b")), "");  // no map, no result
  // A build that succeeds clears the failed state, and the same call then gives its normal result.
  FILLVALUESQUOTESPOSITIONSPROC("a ' b");
  EXPECT_EQ(take(DELETESINGLELINECOMMENTSPROC("a ' b")), "a ");
}

// About 3.8 million bytes without a line feed and 200000 literals, each with an apostrophe and an
// opening marker inside. One entry misplaced or missed would turn such an apostrophe into a
// comment and lose the rest of the line.
TEST(Pipeline, LongLineOfLiteralsIsExact) {
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "x = \"it's /' no\" + ";
  text += "1 ' done";
  // Drops the six bytes of `' done`; the blank before the apostrophe stays.
  const std::string expected = text.substr(0, text.size() - 6);
  EXPECT_TRUE(pipeline(text) == expected);  // a mismatch would print megabytes
}

// A long text's result comes from room aligned for huge pages, cut down to the result, or
// kept whole where nothing was removed: the caller grows and frees it as any other block.
TEST(Pipeline, LongResultsAreOrdinaryBlocks) {
  // One line and what is left of it. Each ends with a line feed and leaves no literal open, so
  // repeating it repeats the result.
  struct Line {
    const char* text;
    const char* kept;
  };
  for (const Line& line : {Line{"x = 1 ' note\n", "x = 1 \n"},
                           Line{"y = \"a\" /' b '/\n", "y = \"a\" \n"}, Line{"z\n", "z\n"}}) {
    SCOPED_TRACE(line.text);
    std::string text;
    std::string want;
    while (text.size() < (size_t{5} << 20)) {
      text += line.text;
      want += line.kept;
    }
    const TBYTESTRING cut = plugcc::cut_comments(text.data(), text.size()).text;
    // The line pass needs the map of the text it is given, here the text that has no comments
    // left.
    FILLVALUESQUOTESPOSITIONSPROC(want.c_str());
    const TBYTESTRING whole = DELETESINGLELINECOMMENTSPROC(want.c_str());  // nothing removed
    for (const TBYTESTRING& result : {cut, whole}) {
      ASSERT_NE(result.PDATA, nullptr);
      EXPECT_TRUE(std::string(result.PDATA, static_cast<size_t>(result.ILENGTH)) == want);
      // Twice the stated capacity, so that the block really has to grow. Writing the new last byte
      // shows that the added room is usable, and the comparison after it that the text survived a
      // move.
      const size_t grown = 2 * static_cast<size_t>(result.ICAPACITY);
      char* more = static_cast<char*>(std::realloc(result.PDATA, grown));
      ASSERT_NE(more, nullptr);
      more[grown - 1] = '\0';
      EXPECT_TRUE(std::string(more, static_cast<size_t>(result.ILENGTH)) == want);
      // `more` now owns the storage. `result.PDATA` may no longer point to anything valid after
      // the realloc, so it is neither read nor freed, and `take` cannot be used here.
      std::free(more);
    }
  }
}

}  // namespace
