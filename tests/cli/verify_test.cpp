// The language's own lexer (tokens of each construct) and the verifier on what the engine
// makes of small programs: which rewrites it passes, which it refuses, where and why.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "code_lexer.h"
#include "plugins/plug_cut_comments/engine.h"
#include "verify.h"

namespace {

using cutcomments::Cause;
using cutcomments::CodeLexer;
using cutcomments::Token;
using cutcomments::TokenKind;

// The tokens as one line: words and literals as they are, [x] for others (~ when glued to
// the one before), {...} metacommands, <...> comments, | line ends.
std::string render(CodeLexer& lexer) {
  std::string out;
  // One token is reused for the whole text; its fields count only after next() has returned true.
  Token t{};
  while (lexer.next(t)) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case TokenKind::word:
      case TokenKind::literal: out += t.text; break;
      case TokenKind::other: out += "[" + std::string(t.text) + "]"; break;
      // The tilde tells "<=" from "< =": the first gives [<] ~[=], the second [<] [=]. Without it,
      // a rewrite that pushes two such characters together would look the same here.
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

// One text and the line render() must make of it, comments included. `name` becomes part of the
// test's name, so it must be unique in the table and made of letters, digits or underscores.
struct LexCase {
  const char* name;
  std::string text;
  std::string tokens;
};

// GoogleTest finds this through the type's namespace and prints the name for a failed case,
// instead of the bytes of the struct.
void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name; }

class LexerTest : public testing::TestWithParam<LexCase> {};

// Comments are asked for as tokens, so a case also shows where each one begins and ends.
TEST_P(LexerTest, Tokens) { EXPECT_EQ(tokens_of(GetParam().text, true), GetParam().tokens); }

// The same text read through stretches of one byte each: nothing changes but `joined`.
TEST_P(LexerTest, ThroughOneByteStretches) {
  const std::string& text = GetParam().text;
  std::vector<plugcc::Span> bytes;
  // The stretches touch and together cover the text, so "a\r\nb" comes as {0,1}, {1,2}, {2,3},
  // {3,4}: line ends, comment markers and words are all cut between stretches, and the tokens must
  // still be the same. An empty text gives an empty list.
  for (size_t i = 0; i < text.size(); ++i) bytes.push_back({i, i + 1});
  CodeLexer lexer(text, bytes, true);
  EXPECT_EQ(render(lexer), GetParam().tokens);
}

// Each row holds a text and its tokens, with C++ escapes on top of the language's own: the
// EscapedLiteral row is really !"a\"b" ' c, where the backslash keeps the literal open. In
// PlainBackslash, $"a\" ' c, the quote after the backslash closes it and the comment starts. An
// unclosed literal stops at the line end, a lone carriage return included, while an unclosed block
// comment runs to the end of the text.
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

// Runs each row through both LexerTest bodies; the lambda replaces GoogleTest's running numbers by
// the row's name.
INSTANTIATE_TEST_SUITE_P(Cases, LexerTest, testing::ValuesIn(kLexCases),
                         [](const testing::TestParamInfo<LexCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

// ---- The verifier on what the engine keeps ---------------------------------------------

std::vector<plugcc::Span> engine_kept(const std::string& text) {
  std::vector<plugcc::Span> kept;
  // EXPECT rather than ASSERT, since ASSERT needs a function that returns void. After a failure
  // the caller goes on with whatever `kept` holds.
  EXPECT_EQ(plugcc::trace_comments(text.data(), text.size(), kept), plugcc::CutStatus::ok);
  return kept;
}

// A text the engine rewrites and the verdict due on the result. `line` and `cause` are compared
// only when `ok` is false; passing rows fill them with 0 and Cause::unknown.
struct VerifyCase {
  const char* name;
  std::string text;
  bool ok;
  size_t line;  // when refused
  Cause cause;
};

void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

class VerifierTest : public testing::TestWithParam<VerifyCase> {};

TEST_P(VerifierTest, Verdict) {
  const VerifyCase& c = GetParam();
  const std::vector<plugcc::Span> kept = engine_kept(c.text);
  // The same stretches go through both entry points, which must agree on the verdict, the line and
  // the cause.
  for (const bool skipping : {true, false}) {
    const cutcomments::Verdict v = skipping ? cutcomments::verify(c.text, kept)
                                            : cutcomments::verify_token_by_token(c.text, kept);
    EXPECT_EQ(v.ok, c.ok) << (skipping ? "skipping" : "token by token");
    if (!c.ok) {
      EXPECT_EQ(v.line, c.line);
      // The reason is printed on a mismatch, so a failure tells which cause was found in words.
      EXPECT_EQ(v.cause, c.cause) << cutcomments::refusal_reason(v);
    }
  }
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
};

INSTANTIATE_TEST_SUITE_P(Cases, VerifierTest, testing::ValuesIn(kVerifyCases),
                         [](const testing::TestParamInfo<VerifyCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST(Verifier, RefusalReasons) {
  cutcomments::Verdict v;
  v.ok = false;
  // A known cause is added in parentheses; Cause::unknown, below, leaves the bare sentence without
  // any.
  v.cause = Cause::nested_block;
  EXPECT_EQ(cutcomments::refusal_reason(v),
            "removing the comments would change the code (a nested block comment)");
  v.cause = Cause::unknown;
  EXPECT_EQ(cutcomments::refusal_reason(v), "removing the comments would change the code");
}

// A metacommand the rewrite drops is named (the engine keeps them; a wrong edit would not).
TEST(Verifier, ADroppedMetacommandIsNamed) {
  const std::string text = "x = 1\n'$include: \"a.bi\"\ny = 2\n";
  // The metacommand fills bytes 6 to 23, so the rewrite keeps both line feeds and reads "x =
  // 1\n\ny = 2\n". The stretches are written by hand because the engine would not make this cut.
  const cutcomments::Verdict v = cutcomments::verify(text, {{0, 6}, {23, text.size()}});
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.line, 2u);
  EXPECT_EQ(v.cause, Cause::metacommand);
}

// Former bugs: where the skimming once missed what the rewrite's own bytes make of a word.
TEST(Verifier, ARemTheRewriteMakesIsSeen) {
  const std::string text = "rem(1) c\nx\n";
  // The gap is "(1)", bytes 3 to 6. In the original, rem is followed by a parenthesis and is an
  // ordinary word; in the rewrite a blank follows it, so the rest of the line turns into a remark
  // and c is no longer code.
  const std::vector<plugcc::Span> kept = {{0, 3}, {6, text.size()}};  // "rem c\nx\n"
  EXPECT_FALSE(cutcomments::verify(text, kept).ok);
  EXPECT_FALSE(cutcomments::verify_token_by_token(text, kept).ok);
}

TEST(Verifier, AMetacommandInAGapIsCode) {
  const std::string text = "x = 1\n  '$static\ny\n";
  // The gap runs from byte 7 to 16 and starts with a blank, with the apostrophe only at byte 8:
  // the metacommand must be found inside a gap, not just at its first byte.
  const std::vector<plugcc::Span> kept = {{0, 7}, {16, text.size()}};  // "x = 1\n \ny\n"
  const cutcomments::Verdict v = cutcomments::verify(text, kept);
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.line, 2u);
  EXPECT_EQ(v.cause, Cause::metacommand);
}

TEST(Verifier, AWordTheRewriteGoesOnWithIsSeen) {
  const std::string text = "ab(1)cd\n";
  // The gap "(1)" is bytes 2 to 5, with a word ending right before it and another starting right
  // after. Each stretch looks unharmed by itself; only reading on across the gap shows that ab has
  // become abcd.
  const std::vector<plugcc::Span> kept = {{0, 2}, {5, text.size()}};  // "abcd\n"
  const cutcomments::Verdict v = cutcomments::verify(text, kept);
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.cause, Cause::joined_words);
}

}  // namespace
