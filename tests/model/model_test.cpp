// The reference model on the cases that pin the comment syntax down, then the engine held
// to the model on many generated texts, byte for byte, pass by pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "differential.h"
#include "reference_model.h"

namespace {

// Picks what a case runs. The block and line passes each run alone on the case's text, so a line
// case may still hold block markers.
enum class Pass { map, block, line, pipeline };

struct ModelCase {
  const char* name;
  Pass pass;
  std::string text;
  std::string expected;  // the result, or for the map its filled entries as "(s,e)..."
  // Googletest finds this friend by argument-dependent lookup and shows a failing case as its
  // input text, with line ends and other control bytes escaped.
  friend void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.text);
  }
};

// Positions are 1-based and entries are filled from index 0 without gaps, so the first start of 0
// ends the list. The text "a""b" gives (1,3)(4,6): a doubled quote closes one literal and opens
// the next.
std::string filled(const refmodel::Map& map) {
  std::string out;
  for (const refmodel::Entry& e : map.entries) {
    if (e.start <= 0) break;
    out += "(" + std::to_string(e.start) + "," + std::to_string(e.end) + ")";
  }
  return out;
}

// A pass takes its map from the very text it is given, since map entries are positions in that
// text.
std::string run(Pass pass, const std::string& text) {
  switch (pass) {
    case Pass::map:
      return filled(refmodel::build_map(text));
    case Pass::block:
      return refmodel::remove_block_comments(text, refmodel::build_map(text));
    case Pass::line:
      return refmodel::remove_line_comments(text, refmodel::build_map(text));
    case Pass::pipeline:
      // The pipeline builds a second map between its passes, because cutting a block shifts what
      // follows. In pipeline_joined_lines_make_a_literal eight bytes go, so the last quote moves
      // from position 16 to 8 and the apostrophe behind it from 18 to 10. Against the first map
      // that apostrophe would count as a comment.
      return refmodel::cut_comments(text);
  }
  // Reached only by a value outside the enumerators; it gives every path a result.
  return {};
}

class ModelTest : public ::testing::TestWithParam<ModelCase> {};

// The model must read the rules right on its own, or agreeing with it proves nothing.
TEST_P(ModelTest, FollowsTheRules) {
  EXPECT_EQ(run(GetParam().pass, GetParam().text), GetParam().expected);
}

// The engine agrees with the model on each case, also with CRLF line ends, and padded so that
// the case starts at every byte of the engine's 64-byte blocks and runs past their ends.
TEST_P(ModelTest, EngineAgreesOnTheCaseItsPaddingAndCrlf) {
  const std::string& text = GetParam().text;
  // Must hold at least 63 bytes for the longest lead below; 70 also carries the tail past the end
  // of a 64-byte block.
  const std::string pad(70, 'x');
  std::string crlf;
  // A case that already has CRLF gets a second carriage return here, which adds a line end of CR
  // CR LF to the run.
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // In the second text the line feeds around the case keep its first and last line apart from the
  // padding, so an apostrophe in its first column stays in a first column.
  std::vector<std::string> texts{text, pad + "\n" + text + "\n" + pad, crlf};
  // Here the padding touches the case, so a literal or comment left open at its end runs on into
  // the tail.
  for (size_t lead = 0; lead < 64; ++lead) texts.push_back(pad.substr(0, lead) + text + pad);
  for (const std::string& t : texts) {
    const std::string why = refmodel::compare_with_engine(t);
    // EXPECT lets the loop go on, so one run reports each padding that disagrees.
    EXPECT_TRUE(why.empty()) << why;
  }
}

// Map entries give the positions of both quotes: in x = "it's" they are 5 and 10. A literal left
// open ends at its line feed, or one past the text: x = "abc' has 9 bytes and gives (5,10). A
// comment in the first column takes the line feed before it along, so its line vanishes, while one
// at the very start of the text has none to take and leaves an empty line. A metacommand keeps its
// whole line, even a second apostrophe in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModelTest,
    ::testing::Values(
        // Literal map
        ModelCase{"map_empty", Pass::map, "", ""},
        ModelCase{"map_apostrophe_inside", Pass::map, "x = \"it's\" ' c", "(5,10)"},
        ModelCase{"map_two", Pass::map, "a = \"x\" + \"y\"", "(5,7)(11,13)"},
        ModelCase{"map_empty_literal", Pass::map, "\"\"", "(1,2)"},
        ModelCase{"map_doubled_quote", Pass::map, "\"a\"\"b\"", "(1,3)(4,6)"},
        ModelCase{"map_backslash", Pass::map, "x = !\"a\\\"b\"", "(6,9)(11,12)"},
        ModelCase{"map_reopened", Pass::map, "x = \"abc\ndef\" ' c\n", "(5,9)(13,18)"},
        ModelCase{"map_carriage_return", Pass::map, "x = \"ab\r\nc", "(5,9)"},
        ModelCase{"map_open_to_end", Pass::map, "x = \"abc'", "(5,10)"},
        ModelCase{"map_open_to_final_lf", Pass::map, "x = \"abc'\n", "(5,10)"},
        ModelCase{"map_closed_by_last_byte", Pass::map, "x = \"a'b\"", "(5,9)"},
        ModelCase{"map_lone_quote", Pass::map, "x = \"", "(5,6)"},
        ModelCase{"map_lone_quote_lf", Pass::map, "x = \"\n", "(5,6)"},
        ModelCase{"map_quote_in_comment", Pass::map, "x = 1 ' say \"hi\ny = 2 ' c\n", "(13,16)"},
        // Block pass
        ModelCase{"block_inline", Pass::block, "a /' b '/ c\n", "a  c\n"},
        ModelCase{"block_spans_lines", Pass::block, "a /' b\nc '/ d\n", "a  d\n"},
        ModelCase{"block_marker_in_literal", Pass::block, "x = \"/' no '/\"\n", "x = \"/' no '/\"\n"},
        ModelCase{"block_touching", Pass::block, "/'a'//'b'/c\n", "c\n"},
        ModelCase{"block_no_nesting", Pass::block, "/' a /' b '/ c '/ d\n", " c '/ d\n"},
        ModelCase{"block_shared_apostrophe", Pass::block, "a /'/ b '/ c\n", "a  b '/ c\n"},
        ModelCase{"block_shared_apostrophe_alone", Pass::block, "/'/", ""},
        ModelCase{"block_close_in_literal", Pass::block, "/' \"'/\" '/ x\n", "\" '/ x\n"},
        ModelCase{"block_unclosed", Pass::block, "a /' b\nc\n", "a /' b\nc\n"},
        ModelCase{"block_unclosed_after_one", Pass::block, "a /' b '/ c /' d\n", "a  c /' d\n"},
        ModelCase{"block_literal_then_unclosed", Pass::block, "x = \"/'\" /' d\n", "x = \"/'\" /' d\n"},
        ModelCase{"block_marker_in_line_comment", Pass::block, "a ' x /' y\nb = 2\n/' z '/\n",
                  "a ' x /' y\nb = 2\n\n"},
        ModelCase{"block_stray_close", Pass::block, "a '/ b\n", "a '/ b\n"},
        ModelCase{"block_lone_open", Pass::block, "/'", "/'"},
        ModelCase{"block_empty", Pass::block, "", ""},
        // The apostrophe right behind a comment's closing slash is no opening marker.
        ModelCase{"block_apostrophe_after_close", Pass::block, "/'a'/'b'/ c\n", "'b'/ c\n"},
        // Line pass
        ModelCase{"line_trailing", Pass::line, "x = 1 ' c\ny = 2\n", "x = 1 \ny = 2\n"},
        ModelCase{"line_first_column", Pass::line, "a\n' c\nb\n", "a\nb\n"},
        ModelCase{"line_two_first_column", Pass::line, "a\n' c\n' d\nb", "a\nb"},
        ModelCase{"line_trailing_then_first_column", Pass::line, "a ' x\n' y\nb", "a \nb"},
        ModelCase{"line_crlf", Pass::line, "a\r\n' c\r\nb\r\n", "a\r\nb\r\n"},
        ModelCase{"line_indented", Pass::line, "a\n  ' c\nb\n", "a\n  \nb\n"},
        ModelCase{"line_at_text_start", Pass::line, "' c\nb\n", "\nb\n"},
        ModelCase{"line_last_line", Pass::line, "a\n' c", "a"},
        ModelCase{"line_whole_text", Pass::line, "' c", ""},
        ModelCase{"line_apostrophe", Pass::line, "'", ""},
        ModelCase{"line_two_apostrophes", Pass::line, "''", ""},
        ModelCase{"line_doubled", Pass::line, "x = 1 '' c\n", "x = 1 \n"},
        ModelCase{"line_in_literal", Pass::line, "x = \"it's\" ' c\n", "x = \"it's\" \n"},
        ModelCase{"line_open_literal", Pass::line, "x = \"it's\ny = 1 ' c\n", "x = \"it's\ny = 1 \n"},
        ModelCase{"line_open_literal_keeps_lf", Pass::line, "x = \"it's\n' comment\ny = 1\n",
                  "x = \"it's\n\ny = 1\n"},
        ModelCase{"line_reopened_literal", Pass::line, "x = \"abc\ndef\" ' c\n", "x = \"abc\ndef\" ' c\n"},
        ModelCase{"line_open_to_end", Pass::line, "x = \"abc'", "x = \"abc'"},
        ModelCase{"line_carriage_return_only", Pass::line, "a ' b\rc\r", "a "},
        ModelCase{"line_left_by_block_pass", Pass::line, "a /' b\nc\n", "a /\nc\n"},
        ModelCase{"line_stray_close", Pass::line, " c '/ d\n", " c \n"},
        ModelCase{"line_empty", Pass::line, "", ""},
        // Metacommands stay whole, and so does the line feed before them
        ModelCase{"meta_first_line", Pass::line, "'$lang: \"qb\"\nx = 1 ' c\n",
                  "'$lang: \"qb\"\nx = 1 \n"},
        ModelCase{"meta_first_column", Pass::line, "a = 1\n' $include: 'v.bi'\n' note\n",
                  "a = 1\n' $include: 'v.bi'\n"},
        ModelCase{"meta_after_code", Pass::line, "x = 1 '$static", "x = 1 '$static"},
        ModelCase{"meta_crlf", Pass::line, "a\r\n'$dynamic\r\n' c\r\nb\r\n",
                  "a\r\n'$dynamic\r\nb\r\n"},
        ModelCase{"meta_tab", Pass::line, "a\n'\t $x 'y\nb", "a\n'\t $x 'y\nb"},
        ModelCase{"meta_lone_dollar", Pass::line, "'$", "'$"},
        ModelCase{"meta_open_literal_inside", Pass::line, "'$i \"it's\n' c\n", "'$i \"it's\n"},
        ModelCase{"meta_in_literal", Pass::line, "s = \"'$x\" ' c\n", "s = \"'$x\" \n"},
        ModelCase{"meta_doubled_apostrophe", Pass::line, "a\n''$x\nb\n", "a\nb\n"},
        ModelCase{"meta_dollar_on_next_line", Pass::line, "a ' \n$b\n", "a \n$b\n"},
        ModelCase{"meta_carriage_return_first", Pass::line, "a '\r$b\n", "a \n"},
        ModelCase{"meta_block_marker_then_dollar", Pass::line, "/'$x '/ y\n", "/'$x '/ y\n"},
        // Whole pipeline
        ModelCase{"pipeline_overview", Pass::pipeline, "a = 1 /' note '/ + 2 ' sum\n", "a = 1  + 2 \n"},
        ModelCase{"pipeline_marker_in_line_comment", Pass::pipeline,
                  "a ' x /' y\nb = 2\n/' z '/\n", "a \nb = 2\n\n"},
        ModelCase{"pipeline_joined_lines_make_a_literal", Pass::pipeline,
                  "x = 1 /' \"\n '/ \" ' e", "x = 1  \" ' e"},
        ModelCase{"pipeline_only_markers", Pass::pipeline, "/'/'/'/'/'/", ""},
        ModelCase{"pipeline_only_quotes", Pass::pipeline, "\"\"\"\"\"", "\"\"\"\"\""},
        ModelCase{"pipeline_meta_inside_block", Pass::pipeline, "a /' '$x '/ b\n/'$y '/\n",
                  "a  b\n\n"},
        ModelCase{"pipeline_meta_after_block", Pass::pipeline, "/' c '/'$x ' y\n' z\n",
                  "'$x ' y\n"}),
    CaseName());

// A map starts with indexes 0 to 100 and gains ten when the next index to fill reaches the last
// one, so growth comes before the final entry can be written.
TEST(ModelMapBounds, GrowsByTenAsTheLiteralsFillIt) {
  // Makes n closed literals, each followed by a space.
  auto closed = [](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "\"a\" ";
    return s;
  };
  struct Row {
    std::string text;
    size_t entries;  // last index + 1
  };
  // After 99 literals the next index is 99, below 100, so the size stays 101. The hundredth makes
  // it 100 and the map grows to 111; the 110th makes it 110 and gives 121. An open literal behind
  // 99 closed ones fills index 99, but the build returns before the growth check, so the size
  // stays 101.
  const Row rows[] = {{"", 101},
                      {closed(99), 101},
                      {closed(100), 111},
                      {closed(99) + "\"open", 101},
                      {closed(110), 121}};
  for (const Row& r : rows) {
    const refmodel::Map map = refmodel::build_map(r.text);
    EXPECT_EQ(map.entries.size(), r.entries) << r.text.size();
    // The last entry stays empty however full the map is, and that is what stops a walk through
    // it.
    EXPECT_EQ(map.entries.back(), (refmodel::Entry{0, 0}));
  }
  // The map at load has a single empty entry, so no position lies in a literal.
  EXPECT_EQ(refmodel::load_state_map().entries.size(), 1u);
}

// ---- Differential runs on generated texts ----

// Generated texts lean toward the bytes the engine decides on, in the shapes that stress
// it: long lines across the scanner's blocks and enough literals to grow the map.
class TextGenerator {
 public:
  // The same seed gives the same texts on each run, so the index in a failure message is enough to
  // find the text again.
  explicit TextGenerator(uint64_t seed) : rng_(seed) {}

  std::string syntax_bytes() {
    // Apostrophe, quote and slash stand here twice, so each is drawn twice as often as any other
    // byte in the list.
    static const char bytes[] = {'\'', '"', '/', '\n', '\r', ' ', 'a', '\'', '"', '/', '$', '\t'};
    std::string s;
    // From 0 to 159 bytes, so the empty text can come up too.
    const size_t n = below(160);
    for (size_t i = 0; i < n; ++i) {
      // About one byte in eight is 0x80 or above, mostly not valid UTF-8, which holds the passes
      // to plain bytes.
      s.push_back(below(8) == 0 ? high_byte() : bytes[below(sizeof bytes)]);
    }
    return s;
  }

  // Joins whole markers, so pairs such as /' and '/ come up far more often than from single bytes,
  // and neighbouring pieces can form new ones.
  std::string tokens() {
    static const char* const pieces[] = {"/'", "'/", "\"", "\"\"", "'", "\n", "\r\n", "\r",
                                         "x = 1 ", "/'/", " ", "\xc3\xa9", "\n'", "\"/'\"",
                                         "'$", "' \t$", "$", "\t"};
    std::string s;
    const size_t n = below(60);
    for (size_t i = 0; i < n; ++i) {
      if (below(10) == 0) {
        s.append(1 + below(200), 'a');  // carries the next marker into another block
      } else {
        s += pieces[below(std::size(pieces))];
      }
    }
    return s;
  }

  std::string long_lines() {
    std::string s;
    const size_t lines = 1 + below(4);
    for (size_t l = 0; l < lines; ++l) {
      // Each line has 300 to 3299 bytes before its line end, so it crosses many 64-byte blocks.
      const size_t n = 300 + below(3000);
      for (size_t i = 0; i < n; ++i) {
        const size_t r = below(64);
        // Apostrophe, quote, slash and high byte each come about once in 64 bytes, which leaves
        // long stretches without a marker.
        s.push_back(r == 0 ? '\'' : r == 1 ? '"' : r == 2 ? '/' : r == 3 ? high_byte() : 'b');
      }
      s += below(2) ? "\n" : "\r\n";
    }
    return s;
  }

  std::string many_literals() {
    std::string s;
    // With 90 to 129 pieces the number of literals can fall on either side of 100, where the map
    // first grows.
    const size_t n = 90 + below(40);
    for (size_t i = 0; i < n; ++i) {
      switch (below(12)) {
        case 0: s += "\"it's /' x"; break;  // left open to the line's end
        // Ends a literal still open, so quotes pair up afresh behind it.
        case 1: s += "\n"; break;
        // The map knows nothing of comments, so this lone quote counts as well and changes how the
        // later quotes pair up.
        case 2: s += "/' c \" '/"; break;
        case 3: s += "' c \"q\"\n"; break;
        // Zero to three bytes inside, so empty literals occur.
        default: s += "\"" + std::string(below(4), 'v') + "\" + "; break;
      }
    }
    return s;
  }

  std::string with_zero_bytes() {
    std::string s = tokens();
    const size_t zeros = 1 + below(3);
    // The range takes in the place behind the last byte and works for an empty text, where the
    // only choice is 0.
    for (size_t i = 0; i < zeros; ++i) s.insert(below(s.size() + 1), 1, '\0');
    return s;
  }

 private:
  // Answers 0 to n - 1; n must not be 0. A plain remainder, unlike the standard distributions,
  // gives the same values with every standard library.
  size_t below(size_t n) { return static_cast<size_t>(rng_() % n); }
  char high_byte() { return static_cast<char>(0x80 + below(128)); }

  std::mt19937_64 rng_;
};

// The model's passes ask the map through a forward walk; it must answer as the walk from
// index 0 the rules describe, for every position and for positions far apart.
TEST(ModelLookup, ForwardWalkAnswersAsTheWalkFromIndexZero) {
  TextGenerator gen(0x100c0000u);
  // A generator of its own, so drawing gaps does not change which texts are made.
  std::mt19937_64 gaps(7);
  for (int i = 0; i < 400; ++i) {
    const std::string text = i % 2 ? gen.many_literals() : gen.tokens();
    const refmodel::Map map = refmodel::build_map(text);
    // A literal open to the end has its end at size + 1, so the walk goes one position beyond that
    // to see the answer fall back to 0.
    const auto last = static_cast<int64_t>(text.size()) + 2;
    refmodel::LiteralLookup every(map);
    // Asked only every 1 to 40 positions, so one call may have to step over several entries. Both
    // lookups move forward only, which is why p never goes down.
    refmodel::LiteralLookup sparse(map);
    int64_t next_sparse = 0;
    for (int64_t p = 0; p <= last; ++p) {
      const int32_t want = refmodel::containing_literal_end(map, p);
      ASSERT_EQ(every.containing_end(p), want) << "text " << i << ", position " << p;
      if (p == next_sparse) {
        ASSERT_EQ(sparse.containing_end(p), want) << "text " << i << ", position " << p;
        next_sparse += 1 + static_cast<int64_t>(gaps() % 40);
      }
    }
  }
}

struct Profile {
  const char* name;
  // A member function pointer, so one test body serves all the generator's shapes.
  std::string (TextGenerator::*make)();
  int texts;
  // Prints the name in place of the raw bytes of the struct.
  friend void PrintTo(const Profile& p, std::ostream* os) { *os << p.name; }
};

class DifferentialTest : public ::testing::TestWithParam<Profile> {};

TEST_P(DifferentialTest, EngineMatchesModelByteForByte) {
  const Profile& p = GetParam();
  // The seed comes from the number of texts, so changing a profile's count changes its texts as
  // well. Profiles with equal counts share a seed but draw from it in different ways.
  TextGenerator gen(0x5eed0000u + static_cast<uint64_t>(p.texts));
  for (int i = 0; i < p.texts; ++i) {
    const std::string text = (gen.*p.make)();
    const std::string why = refmodel::compare_with_engine(text);
    // ASSERT stops at the first disagreement, since one fault could otherwise repeat over
    // thousands of texts.
    ASSERT_TRUE(why.empty()) << "text " << i << ": " << why;
  }
}

// A long_lines text can reach about 13,000 bytes, against at most 159 for syntax_bytes, so far
// fewer of them still cover much input.
INSTANTIATE_TEST_SUITE_P(
    Profiles, DifferentialTest,
    ::testing::Values(Profile{"syntax_bytes", &TextGenerator::syntax_bytes, 20000},
                      Profile{"tokens", &TextGenerator::tokens, 20000},
                      Profile{"long_lines", &TextGenerator::long_lines, 400},
                      Profile{"many_literals", &TextGenerator::many_literals, 2000},
                      Profile{"zero_bytes", &TextGenerator::with_zero_bytes, 5000}),
    CaseName());

}  // namespace
