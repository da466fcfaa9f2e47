// plugin-host as a user runs it: the real plug-in loaded into the headless host, the
// document on stdout, and one clear line with exit code 2 for every bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "language/code_lexer.h"

namespace {

// What one run of the program left behind. The exit code stays -1 when the shell did not exit
// normally, so such a run matches neither the 0 nor the 2 the tests expect.
struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, not as an error. Binary mode keeps byte
// offsets exact, which the selection tests count on.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives every test its own temporary directory, with a small document in it, and removes it
// afterwards.
class PluginHost : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path() / "plugin-host-XXXXXX";
    // mkdtemp overwrites the X's in place, so the string holds the real path only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // Sixteen bytes in two lines of eight: the second line starts at 8 and the text ends at 16.
    // The ranges in the selection and bad-input tests depend on these numbers.
    write("doc.bas", "a ' one\nb ' two\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before a
    // later run reads them.
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // Runs plugin-host in the temporary directory with `args` (shell words), its output to
  // `out` (a path).
  Outcome run(const std::string& args, const std::string& out = "out") {
    // The cd makes relative names in `args`, and the redirected files, land in the test's
    // directory. `args` stays unquoted so that the shell splits it into words.
    const std::string command = "cd '" + dir_.string() + "' && '" PLUGIN_HOST "' " + args +
                                " >" + out + " 2>err";
    // system() returns a wait status, not an exit code, hence the decoding below.
    const int status = std::system(command.c_str());
    Outcome r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Reads the file named "out" whatever the parameter was, so a run sent elsewhere, as to
    // /dev/full, does not get its output here.
    r.out = slurp(dir_ / "out");
    r.err = slurp(dir_ / "err");
    return r;
  }

  std::filesystem::path dir_;
};

// The code tokens of `text` as the language reads it, and its comments.
struct Reading {
  // One "kind:text" line per token, so two words joined into one, or a token read as another kind,
  // makes the strings differ.
  std::string code;
  // Byte offsets into the text, the end exclusive.
  std::vector<std::pair<size_t, size_t>> comments;
};

Reading read_as_the_language(const std::string& text) {
  Reading r;
  language::CodeLexer lexer(text, true);
  language::Token t{};
  while (lexer.next(t)) {
    if (t.kind == language::TokenKind::comment) {
      r.comments.emplace_back(t.begin, t.end);
    } else {
      r.code += std::to_string(static_cast<int>(t.kind)) + ":" + std::string(t.text) + "\n";
    }
  }
  return r;
}

// The README's own example: the selection starts inside the file's leading block comment and
// ends inside a whole-line comment. The document keeps its code; every comment wholly inside
// the selection goes; the two the selection cuts stay whole.
TEST_F(PluginHost, ReadmeSelectionKeepsTheCodeAndTheCutComments) {
  const std::string sample = slurp(SAMPLE_FILE);
  write("sample.bas", sample);
  const Outcome r = run("--select 120:480 sample.bas");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Reading before = read_as_the_language(sample);
  // Comments are left out of this comparison; only a change to the code tokens can fail it.
  EXPECT_EQ(read_as_the_language(r.out).code, before.code);
  size_t cut = 0;
  size_t removed = 0;
  for (const auto& [begin, end] : before.comments) {
    const std::string comment = sample.substr(begin, end - begin);
    if (begin >= 120 && end <= 480) {
      ++removed;
      continue;
    }
    // Outside the selection, or cut by it: the comment is there, whole.
    EXPECT_NE(r.out.find(comment), std::string::npos) << comment;
    // Comments wholly inside have been skipped, so an overlap here means a boundary cuts the
    // comment: 100 to 130 counts, while 90 to 120 ends just before the selection.
    if (begin < 480 && end > 120) ++cut;
  }
  EXPECT_EQ(cut, 2u);
  EXPECT_GT(removed, 3u);
  EXPECT_EQ(r.out.substr(0, 120), sample.substr(0, 120));
  // The output is shorter than the sample, so the untouched tail is measured back from its end.
  EXPECT_EQ(r.out.substr(r.out.size() - (sample.size() - 480)), sample.substr(480));
}

TEST_F(PluginHost, StripsTheWholeDocument) {
  const Outcome r = run("doc.bas");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "a \nb \n");
  EXPECT_EQ(r.err, "");
}

TEST_F(PluginHost, StripsOnlyTheSelectedBytes) {
  // The blank before a removed comment and the line break after it both stay.
  const struct {
    const char* range;
    const char* out;
  } rows[] = {
      {"8:16", "a ' one\nb \n"},
      {"0:16", "a \nb \n"},
      {"16:16", "a \nb \n"},  // nothing selected: the whole document
  };
  for (const auto& row : rows) {
    const Outcome r = run(std::string("--select ") + row.range + " doc.bas");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, row.out) << row.range;
  }
}

// /dev/full opens normally but fails each write with "no space left". Buffered output may meet
// that error only when flushed, so success cannot be assumed before then.
TEST_F(PluginHost, AnOutputThatCannotBeWrittenIsAnError) {
  for (const char* args : {"doc.bas", "--menu", "--help"}) {
    const Outcome r = run(args, "/dev/full");
    EXPECT_EQ(r.exit_code, 2) << args;
    EXPECT_EQ(r.err, "plugin-host: cannot write the output: No space left on device\n") << args;
  }
}

TEST_F(PluginHost, PrintsTheMenuWithTheItemHung) {
  const Outcome r = run("--menu");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("&Edit >\n"), std::string::npos) << r.out;
  // The leading line break pins the indentation, and "&Help" following directly shows that nothing
  // comes after the hung item in its menu.
  EXPECT_NE(r.out.find("\n  Extended editing >\n    Cut comments\n&Help >"), std::string::npos)
      << r.out;
}

TEST_F(PluginHost, HelpGoesToStdout) {
  const Outcome r = run("--help");
  EXPECT_EQ(r.exit_code, 0);
  // rfind from position 0 can match only at the very start, which makes it a prefix test.
  EXPECT_EQ(r.out.rfind("usage: plugin-host", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("--menu [FILE]"), std::string::npos) << r.out;
}

struct BadInput {
  const char* name;
  const char* args;
  const char* message;  // what the one line says
  // Without this, googletest would print a failing row as raw bytes.
  friend void PrintTo(const BadInput& row, std::ostream* os) { *os << row.name; }
};

class PluginHostBadInput : public PluginHost, public ::testing::WithParamInterface<BadInput> {};

TEST_P(PluginHostBadInput, FailsWithOneLineAndExitCode2) {
  const Outcome r = run(GetParam().args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("plugin-host: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  // The first line break must be the last byte, so there is exactly one line. Empty text would
  // also pass here, since npos equals 0 - 1, but the prefix check above rejects it.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginHostBadInput,
    ::testing::Values(
        BadInput{"no_file", "", "no FILE"},
        BadInput{"missing_file", "nothing.bas",
                 "nothing.bas: cannot open: No such file or directory"},
        BadInput{"folder", ".", ".: is a directory"},
        BadInput{"folder_with_menu", "--menu .", ".: is a directory"},
        BadInput{"two_files", "doc.bas doc.bas", "one FILE"},
        BadInput{"unknown_option", "--frobnicate doc.bas", "--frobnicate"},
        BadInput{"select_without_range", "doc.bas --select", "--select"},
        BadInput{"select_not_a_range", "--select 1-2 doc.bas", "A:B"},
        BadInput{"select_negative", "--select -1:2 doc.bas", "A:B"},
        BadInput{"select_past_the_end", "--select 0:17 doc.bas", "16 bytes"},
        BadInput{"select_start_past_the_end", "--select 17:17 doc.bas", "16 bytes"},
        BadInput{"select_backwards", "--select 16:8 doc.bas",
                 "--select 16:8: the start lies after the end"},
        BadInput{"plugin_not_found", "--plugin ./none.so doc.bas", "cannot load"}),
    CaseName());

}  // namespace
