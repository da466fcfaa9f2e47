// The language's own lexer (tokens of each construct) and the verifier on what the engine
// makes of small programs: which rewrites it passes, which it refuses, where and why.
#include <gtest/gtest.h>

#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "case_name.h"
#include "language/code_lexer.h"
#include "language/verify.h"
#include "plugins/plug_cut_comments/engine/engine.h"

namespace {

using language::Cause;
using language::CodeLexer;
using language::Token;
using language::TokenKind;

// The tokens as one line: words and literals as they are, [x] for others (~ when glued to
// the one before), {...} metacommands, <...> comments, | line ends.
std::string render(CodeLexer& lexer) {
  std::string out;
  Token t{};
  while (lexer.next(t)) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::word:
      case TokenKind::literal: out += t.text; break;
      case TokenKind::other: out += "[" + std::string(t.text) + "]"; break;
      case TokenKind::other_glued: out += "~[" + std::string(t.text) + "]"; break;
      case TokenKind::metacommand: out += "{" + std::string(t.text) + "}"; break;
      case TokenKind::comment: out += "<" + std::string(t.text) + ">"; break;
      case TokenKind::line_end: out += "|"; break;
    }
  }
  return out;
}

std::string tokens_of(const std::string& text, bool with_comments = false) {
  CodeLexer lexer(text, with_comments);
  return render(lexer);
}

struct LexCase {
  const char* name;
  std::string text;
  std::string tokens;
};

void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }

class LexerTest : public testing::TestWithParam<LexCase> {};

TEST_P(LexerTest, Tokens) { EXPECT_EQ(tokens_of(GetParam().text, true), GetParam().tokens); }

// The same text read through stretches of one byte each: nothing changes but `joined`.
TEST_P(LexerTest, ThroughOneByteStretches) {
  const std::string& text = GetParam().text;
  std::vector<plugcc::Span> bytes;
  for (size_t i = 0; i < text.size(); ++i) bytes.push_back({i, i + 1});
  CodeLexer lexer(text, bytes, true);
  EXPECT_EQ(render(lexer), GetParam().tokens);
}

const LexCase kLexCases[] = {
    // Code.
    {"Words", "x = a1_b.c% + 12.5e3#", "x [=] a1_b.c% [+] 12.5e3# |"},
    {"OthersGlue", "a<=b < =c", "a [<] ~[=] b [<] [=] c |"},
    {"Hex", "&hFF & x", "&hFF & x |"},
    {"BlankLinesCollapse", "\n\na\n\n\nb\n\n", "a | b |"},
    {"EndEndsTheLastLine", "a", "a |"},
    {"LineEnds", "a\r\nb\rc\n", "a | b | c |"},
    {"Empty", "", ""},
    // Literals.
    {"Literal", "x = \"it's /' here\"", "x [=] \"it's /' here\" |"},
    {"DoubledQuote", "\"a\"\"b\" \"c\"", "\"a\"\"b\" \"c\" |"},
    {"EscapedLiteral", "!\"a\\\"b\" ' c", "!\"a\\\"b\" <' c> |"},
    {"EscapedBackslash", "!\"a\\\\\" ' c", "!\"a\\\\\" <' c> |"},
    {"PlainBackslash", "$\"a\\\" ' c", "$\"a\\\" <' c> |"},
    {"SuffixBeforeQuote", "a$\"x\"", "a $\"x\" |"},
    {"OpenLiteralEndsAtLineEnd", "x = \"ab ' c\ny", "x [=] \"ab ' c | y |"},
    {"OpenLiteralEndsAtLoneCr", "x = \"ab\ry ' c", "x [=] \"ab | y <' c> |"},
    // Line comments.
    {"LineComment", "a ' c\nb", "a <' c> | b |"},
    {"CommentOnlyLine", "a\n  ' c\nb", "a | <' c> b |"},
    {"Rem", "REM c\nx : rem d\n rem\nremark", "<REM c> x [:] <rem d> | <rem> remark |"},
    {"RemNotFirstWord", "x rem c", "x rem c |"},
    {"RemGluedIsAWord", "rem:x", "rem [:] x |"},
    {"RemThenComment", "rem' x\nrem/' y '/ z\nrem/x", "<rem' x> <rem/' y '/ z> rem [/] x |"},
    {"Metacommand", "'$lang: \"qb\"\nx ' $static\n''$no", "{'$lang: \"qb\"} | x {' $static} | <''$no>"},
    {"RemMetacommand", "REM $include: 'a.bi'\r\n", "{REM $include: 'a.bi'} |"},
    {"BlockMarkerInLineComment", "a ' x /' y\nb", "a <' x /' y> | b |"},
    // Block comments.
    {"Block", "a /' b\nc '/ d", "a </' b\nc '/> d |"},
    {"Nested", "/' a /' b '/ c '/ d", "</' a /' b '/ c '/> d |"},
    {"MarkersDoNotShareApostrophes", "/'/ x '/ y", "</'/ x '/> y |"},
    {"CloseThenApostrophe", "/' a '/' c\nb", "</' a '/> <' c> b |"},
    {"Unclosed", "a /' b\nc", "a </' b\nc> |"},
    {"QuotesMeanNothingInBlocks", "/' \"'/\" '/", "</' \"'/> \" '/ |"},
    {"BlockSeparatesWords", "x/'c'/y", "x </'c'/> y |"},
    {"BlockBetweenOthers", "</'c'/=", "[<] </'c'/> [=] |"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LexerTest, testing::ValuesIn(kLexCases), CaseName());

// ---- The verifier on what the engine keeps ---------------------------------------------

std::vector<plugcc::Span> engine_kept(const std::string& text) {
  std::vector<plugcc::Span> kept;
  EXPECT_EQ(plugcc::trace_comments(text.data(), text.size(), kept), plugcc::CutStatus::ok);
  return kept;
}

struct VerifyCase {
  const char* name;
  std::string text;
  bool ok;
  size_t line;  // when refused
  Cause cause;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class VerifierTest : public testing::TestWithParam<VerifyCase> {};

// `v` is the verdict of case `c`; `how` names the way it was reached.
void expect_verdict(const language::Verdict& v, const VerifyCase& c, const std::string& how) {
  EXPECT_EQ(v.ok, c.ok) << how;
  if (!c.ok) {
    EXPECT_EQ(v.line, c.line) << how;
    EXPECT_EQ(v.cause, c.cause) << how << ": " << language::refusal_reason(v);
  }
}

TEST_P(VerifierTest, Verdict) {
  const VerifyCase& c = GetParam();
  const std::vector<plugcc::Span> kept = engine_kept(c.text);
  expect_verdict(language::verify(c.text, kept), c, "skipping");
  expect_verdict(language::verify_token_by_token(c.text, kept), c, "token by token");
}

const VerifyCase kVerifyCases[] = {
    // Passed: every kind of comment the engine reads as the language does.
    {"Overview", "a = 1 /' note '/ + 2 ' sum\n", true, 0, Cause::unknown},
    {"FirstColumn", "a\n' c\n' d\nb\n", true, 0, Cause::unknown},
    {"LiteralsWithMarkers", "x = \"it's /' no '/\" ' c\ny = \"'\"\n", true, 0, Cause::unknown},
    {"Crlf", "a = 1 ' c\r\n' d\r\nb /' e\r\n f '/ = 2\r\n", true, 0, Cause::unknown},
    {"Metacommands", "'$lang: \"qb\"\nx = 1 ' c\n' $include: 'v.bi'\n", true, 0, Cause::unknown},
    {"RemLeftAlone", "REM c\nx = 1 : REM d\n", true, 0, Cause::unknown},
    {"RemWithApostropheHarmless", "REM it's\nx = 1\n", true, 0, Cause::unknown},
    {"BlockMarkerInLineComment", "a ' x /' y\nb = 2\n/' z '/\n", true, 0, Cause::unknown},
    {"BlockBetweenSpaces", "x /' c '/ y\n", true, 0, Cause::unknown},
    {"BlockBeforeOther", "x/' c '/+y\n", true, 0, Cause::unknown},
    {"BlockJoinsLines", "a = 1 /' x\ny '/ + 2\n", true, 0, Cause::unknown},
    {"NoComments", "a = 1\nb = \"x\"\n", true, 0, Cause::unknown},
    {"Empty", "", true, 0, Cause::unknown},
    {"OnlyComments", "' a\n/' b '/\n", true, 0, Cause::unknown},
    {"EscapedBackslashHarmless", "x = !\"a\\\\\" ' c\n", true, 0, Cause::unknown},
    // Refused, with the line where the code first differs and why.
    {"Nested", "a = 1\n/' a /' b '/ c '/ d\n", false, 2, Cause::nested_block},
    {"BackslashEscape", "a = 1\nx = !\"a\\\" ' b\" ' c\n", false, 2, Cause::backslash_escape},
    {"RemHoldingBlockMarker", "REM see /' here\nx = 1\n' '/\ny\n", false, 2, Cause::rem_marker},
    {"JoinedWords", "a = 1\nx = a/'c'/b\n", false, 2, Cause::joined_words},
    {"JoinedOthers", "a = 1\nx = a </'c'/= b\n", false, 2, Cause::unknown},
    {"LoneCarriageReturns", "a = 1\rb = 2 ' c\rd = 3\re = 4\r", false, 3,
     Cause::lone_carriage_return},
    {"Unclosed", "a = 1 /' b\nc ' d\n", false, 1, Cause::unclosed_block},
    {"SharedApostrophe", "x = 1\n/'/ a '/ y\n", false, 2, Cause::unknown},
    // Where a trap or a comment lies lines before the difference.
    {"TrapThenBlankLines", "REM a ' b\n\n\n\nab/'c'/cd\n", false, 5, Cause::rem_marker},
    {"RemTrapAcrossLines", "REM x\n\nrem y /' z\n\nq '/ r\n\ns\n", false, 5, Cause::rem_marker},
    {"NestedAcrossLines", "x\n/' a\n/' b\n'/ c\nd\n'/\ne\n", false, 4, Cause::nested_block},
    {"NestedFirst", "/' /' '/\nx\ny\nz\n'/\nw\n", false, 2, Cause::nested_block},
    {"UnclosedAfterLines", "a\nb\n/' c\nd\ne\n", false, 3, Cause::unclosed_block},
    {"LoneCrAfterCrlf", "a = 1 ' c\r\nb\r\n\r\n' d\rx = 2 ' e\ry\n", false, 5,
     Cause::lone_carriage_return},
};

// Cut into pieces as small as a byte, so that a piece begins at every line start there is,
// on one thread and on several: the same verdict.
TEST_P(VerifierTest, SameVerdictInPieces) {
  const VerifyCase& c = GetParam();
  const std::vector<plugcc::Span> kept = engine_kept(c.text);
  for (const size_t threads : {1u, 3u}) {
    for (const size_t piece : {1u, 2u, 3u, 5u, 8u}) {
      expect_verdict(language::verify_in_pieces(c.text, kept, threads, piece), c,
                     std::to_string(piece) + "-byte pieces on " + std::to_string(threads) +
                         " threads");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifierTest, testing::ValuesIn(kVerifyCases), CaseName());

// Long texts of many lines, so that pieces of a few kilobytes fall everywhere: inside block
// comments, between a trap and the difference it explains, in a comment that runs over many
// pieces. Each against lexing both texts token by token.
std::string long_text(unsigned seed, const std::string& odd_line) {
  static const char* const kLines[] = {
      "    x = y + 1\n",
      "    total = count ' a comment\n",
      "' first column comment\n",
      "/' block\n   spanning\n   lines '/\n",
      "    a = 1 /' inline '/ + b\n",
      "    Print \"it's /' not a comment\"\n",
      "    s = \"a\"\"b\" : t = 2\n",
      "\n",
      "REM old style\n",
      "    x = 1 ' c\r\n",
      "'$include: 'a.bi'\n",
      "    y = 2\r\n",
  };
  std::mt19937 random(seed);
  std::string text;
  const size_t odd_at = odd_line.empty() ? SIZE_MAX : 3000 + random() % 3000;
  for (size_t i = 0; text.size() < 200000; ++i) {
    text += i == odd_at ? odd_line : kLines[random() % std::size(kLines)];
  }
  return text;
}

TEST(VerifierInPieces, LongTextsAlike) {
  struct Long {
    const char* name;
    std::string text;
    std::vector<plugcc::Span> kept;  // empty: the engine's
  };
  std::string openers;  // every line opens a block comment: a piece never sees its end
  for (int i = 0; i < 20000; ++i) openers += "/' x\n";
  std::string long_comment = "/' begins\n";  // over many pieces, where one begins
  for (int i = 0; i < 2000; ++i) long_comment += "   goes on\n";
  long_comment += "'/\n";
  std::vector<Long> cases = {
      {"Fine", long_text(1, ""), {}},
      {"LongBlockComment", long_text(7, long_comment), {}},
      {"Nested", long_text(2, "/' a /' b '/ c '/ d\n"), {}},
      {"JoinedWords", long_text(3, "    x = a/'c'/b\n"), {}},
      {"BackslashEscape", long_text(4, "    s = !\"a\\\" ' b\" ' c\n"), {}},
      {"LoneCarriageReturn", long_text(5, "' c\rz = 1\n"), {}},
      {"NestedAtTheStart", "/' /' '/\n" + long_text(6, "") + "'/\n", {}},
      {"OpenersEverywhere", openers, {{0, openers.size() - 2}}},
  };
  for (Long& c : cases) {
    if (c.kept.empty()) c.kept = engine_kept(c.text);
    const language::Verdict slow = language::verify_token_by_token(c.text, c.kept);
    const VerifyCase expected{c.name, c.text, slow.ok, slow.line, slow.cause};
    for (const size_t piece : {100u, 4096u}) {
      expect_verdict(language::verify_in_pieces(c.text, c.kept, 4, piece), expected,
                     std::string(c.name) + ", " + std::to_string(piece) + "-byte pieces");
    }
    // As verify() itself cuts a text of this length: a quarter each, on four threads.
    expect_verdict(language::verify(c.text, c.kept, 4), expected,
                   std::string(c.name) + ", on four threads");
  }
}

// The line of a refusal far into the text: LF, CRLF and lone CR line ends all count, one each.
TEST(Verifier, TheLineFarIntoTheTextCountsEveryKindOfLineEnd) {
  const char* const kEnds[] = {"\n", "\r\n", "\r", "\r\r\n"};  // the last: two lines
  VerifyCase c{"FarNested", "", false, 1, Cause::nested_block};
  for (int i = 0; i < 5000; ++i) {
    c.text += "x = 1";
    c.text += kEnds[i % 4];
    c.line += i % 4 == 3 ? 2 : 1;
  }
  c.text += "/' a /' b '/ c '/ d\n";
  const std::vector<plugcc::Span> kept = engine_kept(c.text);
  expect_verdict(language::verify(c.text, kept), c, "skipping");
  expect_verdict(language::verify_in_pieces(c.text, kept, 2, 1000), c, "in pieces");
}

TEST(Verifier, RefusalReasons) {
  language::Verdict v;
  v.ok = false;
  v.cause = Cause::nested_block;
  EXPECT_EQ(language::refusal_reason(v),
            "removing the comments would change the code (a nested block comment)");
  v.cause = Cause::unknown;
  EXPECT_EQ(language::refusal_reason(v), "removing the comments would change the code");
}

// Rewrites made by hand, as a wrong edit would make them: a metacommand dropped is named (the
// engine keeps them), and where the skimming once missed what the rewrite's own bytes make
// of a word, both ways of verifying see it. A case names its text rather than holding a
// copy: GCC 12 at -O3 takes the strings of such an array for uninitialized where it
// destroys them.
struct EditCase {
  const char* name;
  const std::string& text;
  std::vector<plugcc::Span> kept;
  size_t line;
  Cause cause;
};

TEST(Verifier, HandMadeEditsAreRefused) {
  const std::string dropped = "x = 1\n'$include: \"a.bi\"\ny = 2\n";
  const std::string rem = "rem(1) c\nx\n";         // kept: "rem c\nx\n"
  const std::string gap = "x = 1\n  '$static\ny\n";  // kept: "x = 1\n \ny\n"
  const std::string word = "ab(1)cd\n";             // kept: "abcd\n"
  const EditCase cases[] = {
      {"DroppedMetacommand", dropped, {{0, 6}, {23, dropped.size()}}, 2, Cause::metacommand},
      {"RemTheRewriteMakes", rem, {{0, 3}, {6, rem.size()}}, 1, Cause::unknown},
      {"MetacommandInAGap", gap, {{0, 7}, {16, gap.size()}}, 2, Cause::metacommand},
      {"WordTheRewriteGoesOn", word, {{0, 2}, {5, word.size()}}, 1, Cause::joined_words},
  };
  for (const EditCase& c : cases) {
    const VerifyCase expected{c.name, c.text, false, c.line, c.cause};
    const std::string how = c.name;
    expect_verdict(language::verify(c.text, c.kept), expected, how + ", skipping");
    expect_verdict(language::verify_token_by_token(c.text, c.kept), expected,
                   how + ", token by token");
  }
}

}  // namespace
