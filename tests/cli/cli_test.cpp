// The built cutcomments run on temporary files: exit codes, errors, the atomic rewrite,
// --check, --diff against patch, folder walks and the progress line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "case_name.h"
#include "cli_fixture.h"
#include "keep_whole_cases.h"
#include "run_program.h"

namespace {

// ---- The plain filter ---------------------------------------------------------------

TEST_F(CliTest, FilterPrintsTheEngineResult) {
  write("a.bas", kCommented);
  const RunResult r = run_cutcomments({path("a.bas")});
  EXPECT_EQ(r.status, 0);
  // The blank before each comment stays, so the first line ends in one and two stand where the
  // block comment was. The line that holds nothing but a comment goes with its line feed, and the
  // apostrophe in "it's" opens no comment because it lies inside a string.
  EXPECT_EQ(r.out, "a = 1 \nb = \"it's\"  + 2\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read("a.bas"), kCommented);
}

TEST_F(CliTest, FilterReadsStandardInputWithoutFileOrWithDash) {
  RunOptions options;
  options.input = kCommented;
  EXPECT_EQ(run_cutcomments({}, options).out, "a = 1 \nb = \"it's\"  + 2\n");
  EXPECT_EQ(run_cutcomments({"-"}, options).out, "a = 1 \nb = \"it's\"  + 2\n");
  EXPECT_EQ(run_cutcomments({"--tidy", "-"}, options).out, "a = 1\nb = \"it's\"  + 2\n");
}

TEST_F(CliTest, HelpAndVersion) {
  const RunResult help = run_cutcomments({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("SYNOPSIS"), std::string::npos);
  EXPECT_NE(help.out.find("EXAMPLES"), std::string::npos);
  EXPECT_NE(help.out.find("    --   "), std::string::npos) << "names beginning with a dash";
  EXPECT_EQ(run_cutcomments({"-rh"}).out, help.out);
  const RunResult version = run_cutcomments({"--version"});
  EXPECT_EQ(version.status, 0);
  // rfind with position 0 matches at the start or not at all, which tests for a prefix and leaves
  // the version number free to change.
  EXPECT_EQ(version.out.rfind("cutcomments ", 0), 0u);
}

// ---- Bad input: one line naming the file, exit 2, nothing written ----------------------

struct BadInputCase {
  const char* name;
  std::function<void(CliTest&)> setup;  // makes the file "x.bas", or leaves it missing
  std::vector<std::string> args;        // "%" stands for the path of x.bas
  const char* reason;                   // part of the message
  bool unprivileged;                    // run as a user (root reads whatever the bits say)
};

class BadInputTest : public CliTest, public testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, RefusedAndNothingWritten) {
  const BadInputCase& c = GetParam();
  RunOptions options;
  options.unprivileged = c.unprivileged;
  // The other user must be able to enter the temporary folder. Otherwise the permission error
  // could come from the folder, and the row would prove nothing about x.bas.
  if (c.unprivileged) {
    ASSERT_TRUE(share_folder()) << "no unprivileged user";
  }
  c.setup(*this);
  // A missing file gives the text "missing", so a run that created x.bas would fail the comparison
  // too. A FIFO cannot block the test here, as fingerprint opens regular files only.
  const std::string before = fingerprint("x.bas");
  std::vector<std::string> args = c.args;
  // The table is built before the folder exists, so its rows hold "%" and the real path is filled
  // in on a copy; the row itself is const.
  for (std::string& a : args) {
    if (a == "%") a = path("x.bas");
  }
  const RunResult r = run_cutcomments(args, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(path("x.bas") + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  EXPECT_EQ(fingerprint("x.bas"), before);
  EXPECT_LE(names_in("").size(), 1u) << "a temporary file was left behind";
}

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

// The zero-byte rows give the length themselves, as a string built from the bare pointer would end
// at the zero. Of the 13 characters written, 12 are taken: ten up to the first line feed, the zero
// and the b.
const BadInputCase kBadInput[] = {
    {"Missing", [](CliTest&) {}, {"%"}, "No such file", false},
    {"MissingInPlace", [](CliTest&) {}, {"--in-place", "%"}, "No such file", false},
    {"Directory", [](CliTest& t) { fs::create_directory(t.path("x.bas")); }, {"%"},
     "is a directory", false},
    {"DirectoryInPlaceWithoutWalk",
     [](CliTest& t) { fs::create_directory(t.path("x.bas")); }, {"--in-place", "%"},
     "is a directory", false},
    {"ZeroByte",
     [](CliTest& t) { t.write("x.bas", std::string("a = 1 ' c\n\0b\n", 12)); }, {"%"},
     "zero byte", false},
    {"ZeroByteInPlace",
     [](CliTest& t) { t.write("x.bas", std::string("a = 1 ' c\n\0b\n", 12)); },
     {"--in-place", "%"}, "zero byte", false},
    {"OverTheSizeLimit",  // sparse: costs no disk, and is refused before it is read
     [](CliTest& t) {
       // Four real bytes create the file; truncate then stretches it to 2147483646 bytes with a
       // hole. fingerprint reads files below 1 MiB, so this one is compared by mode, size and time
       // of change.
       t.write("x.bas", "' c\n");
       ASSERT_EQ(truncate(t.path("x.bas").c_str(), 2147483646), 0);
     },
     {"--in-place", "%"}, "limit", false},
    {"FifoInPlace", [](CliTest& t) { ASSERT_EQ(mkfifo(t.path("x.bas").c_str(), 0644), 0); },
     {"--in-place", "%"}, "not a regular file", false},
    {"Unreadable", [](CliTest& t) { t.write("x.bas", kCommented, 0); }, {"%"},
     "Permission denied", true},
    {"UnreadableCheck", [](CliTest& t) { t.write("x.bas", kCommented, 0); }, {"--check", "%"},
     "Permission denied", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, testing::ValuesIn(kBadInput), CaseName());

TEST(CommandLine, MistakesAreRefused) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--frobnicate"},
                                             {"--check", "--diff", "a.bas"},
                                             {"a.bas", "b.bas"},
                                             {"--in-place"},
                                             {"-r", "a.bas"},
                                             {"--check", "--ext", ",", "a.bas"},
                                             {"--check", "-r", "--ext", "bas", "a"},
                                             {"--check", "-r", "--ext", ".bas,bi", "a"},
                                             {"--check", "-rx", "a"},
                                             {"--check", "--clean", "a.bas"},
                                             {"--check", "--hidden", "a.bas"},
                                             {"--hidden", "a.bas"},
                                             {"--check", "--force", "a.bas"}}) {
    const RunResult r = run_cutcomments(args);
    EXPECT_EQ(r.status, 2) << args.front();
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// ---- --in-place --------------------------------------------------------------------

TEST_F(CliTest, InPlaceRewritesAndKeepsPermissions) {
  write("a.bas", kCommented, 0640);
  const RunResult r = run_cutcomments({"--in-place", path("a.bas")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(read("a.bas"), filtered(kCommented));
  struct stat st;
  ASSERT_EQ(stat(path("a.bas").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(""), std::vector<std::string>{"a.bas"});
}

TEST_F(CliTest, InPlaceKeepsASymbolicLinkAndRewritesItsTarget) {
  write("real.bas", kCommented);
  fs::create_symlink("real.bas", path("link.bas"));
  EXPECT_EQ(run_cutcomments({"--in-place", "--tidy", path("link.bas")}).status, 0);
  // Renaming a finished file onto the path given would replace the link by a regular file and
  // leave real.bas with its comments; this check and the next one catch both halves.
  EXPECT_TRUE(fs::is_symlink(path("link.bas")));
  EXPECT_EQ(read("real.bas"), filtered(kCommented, true));
}

TEST_F(CliTest, InPlaceLeavesAFileWithoutCommentsAlone) {
  write("a.bas", kClean);
  // Entry 0 is the access time and entry 1 the modification time. A time far in the past shows a
  // rewrite even when the bytes are equal and the test takes less than a second.
  const timeval old_times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimes(path("a.bas").c_str(), old_times), 0);
  EXPECT_EQ(run_cutcomments({"--in-place", path("a.bas")}).status, 0);
  struct stat st;
  ASSERT_EQ(stat(path("a.bas").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
}

// A write that fails half way (here: the file-size limit, which binds root too) must
// leave the original whole and no temporary file behind; the next file is still treated.
TEST_F(CliTest, InPlaceFailedWriteKeepsTheOriginal) {
  // The loop stops at 800 lines of 25 bytes, exactly 20000. Without comments 14 bytes a line
  // remain, blank and line feed included, so the result has 11200 bytes and still breaks the limit
  // of 4096.
  std::string big;
  while (big.size() < 20000) big += "x = 12345678 ' a comment\n";
  write("big.bas", big);
  write("small.bas", kCommented);
  RunOptions options;
  options.file_size_limit = 4096;
  const RunResult r =
      run_cutcomments({"--in-place", path("big.bas"), path("small.bas")}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(path("big.bas") + ": cannot write"), std::string::npos) << r.err;
  EXPECT_EQ(read("big.bas"), big);
  EXPECT_EQ(read("small.bas"), filtered(kCommented));
  EXPECT_EQ(names_in(""), (std::vector<std::string>{"big.bas", "small.bas"}));
}

TEST_F(CliTest, InPlaceInAReadOnlyFolderKeepsTheOriginal) {
  ASSERT_TRUE(share_folder()) << "no unprivileged user";
  // The file itself is open to everyone for reading and writing, so what the child lacks is the
  // right to create a name in the folder, which a temporary file needs.
  write("ro/a.bas", kCommented, 0666);
  // Has to follow the write: a folder of mode 0555 takes no new file from a user other than root.
  chmod(path("ro").c_str(), 0555);
  RunOptions options;
  options.unprivileged = true;
  const RunResult r = run_cutcomments({"--in-place", path("ro/a.bas")}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("temporary file"), std::string::npos) << r.err;
  EXPECT_EQ(read("ro/a.bas"), kCommented);
  EXPECT_EQ(names_in("ro"), std::vector<std::string>{"a.bas"});
}

// ---- --check -----------------------------------------------------------------------

TEST_F(CliTest, CheckListsFilesWithCommentsAndWritesNothing) {
  write("with.bas", kCommented);
  write("clean.bas", kClean);
  // sizeof counts the closing zero, hence the 1 taken off: 45 bytes of text less 23 of result give
  // 22, which is 5 for the first comment, 6 for the second with its line feed and 11 for the
  // block.
  const std::string bytes = std::to_string(sizeof kCommented - 1 - filtered(kCommented).size());
  const RunResult found = run_here({"--check", "with.bas", "clean.bas"});
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(found.out, "with.bas: " + bytes + " bytes would go\n");
  EXPECT_EQ(read("with.bas"), kCommented);

  const RunResult none = run_here({"--check", "clean.bas"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");

  // Here the count is 23, one more than before, for the blank that tidy takes from the end of the
  // first line.
  const RunResult tidy = run_here({"--check", "--tidy", "with.bas"});
  EXPECT_EQ(tidy.out, "with.bas: " +
                          std::to_string(sizeof kCommented - 1 - filtered(kCommented, true).size()) +
                          " bytes would go\n");

  const RunResult error = run_here({"--check", "with.bas", "missing.bas"});
  EXPECT_EQ(error.status, 2);  // an error outranks comments found
  EXPECT_EQ(error.out, "with.bas: " + bytes + " bytes would go\n");
}

// ---- --diff ------------------------------------------------------------------------

TEST_F(CliTest, DiffOfAFileWithoutCommentsIsEmpty) {
  write("clean.bas", kClean);
  const RunResult r = run_here({"--diff", "--tidy", "clean.bas"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(CliTest, DiffErrorOutranksAChangePrinted) {
  write("a.bas", kCommented);
  const RunResult r = run_here({"--diff", "missing.bas", "a.bas"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.rfind("--- a.bas\n", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("missing.bas"), std::string::npos) << r.err;
}

struct PatchCase {
  const char* name;
  std::string text;
  bool tidy;
  std::string file = "p.bas";
};

class DiffPatchTest : public CliTest, public testing::WithParamInterface<PatchCase> {};

// Runs while kPatchCases is initialised, before the first test. If the file cannot be opened the
// text is empty, and the rows that use it then fail at the status of 1 they require.
std::string sample_text() {
  std::ifstream in(SAMPLE_FILE, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What --diff prints, fed to patch, gives what --in-place writes; the status says a change
// was printed, as diff's does.
TEST_P(DiffPatchTest, PatchGivesTheInPlaceResult) {
  if (std::system("command -v patch >/dev/null 2>&1") != 0) GTEST_SKIP() << "no patch here";
  const PatchCase& c = GetParam();
  write(c.file, c.text);
  write("reference.bas", c.text);
  std::vector<std::string> diff_args{"--diff", c.file};
  std::vector<std::string> in_place_args{"--in-place", "reference.bas"};
  if (c.tidy) {
    diff_args.push_back("--tidy");
    in_place_args.push_back("--tidy");
  }
  const RunResult diff = run_here(diff_args);
  ASSERT_EQ(diff.status, 1) << diff.err;
  ASSERT_EQ(diff.out.rfind("--- ", 0), 0u) << diff.out;
  ASSERT_NE(diff.out.find("\n@@ -"), std::string::npos) << diff.out;
  write("change.diff", diff.out);
  // The file to change is not named, so patch must find it through the header of the diff; -p0
  // makes it use that name whole, and -s keeps it quiet on success. The quotes protect blanks in
  // the folder's path.
  const std::string command = "cd '" + dir_.string() + "' && patch -s -p0 < change.diff";
  ASSERT_EQ(std::system(command.c_str()), 0) << diff.out;
  ASSERT_EQ(run_here(in_place_args).status, 0);
  EXPECT_EQ(read(c.file), read("reference.bas"));
  // Two files that were both left as they were would also be equal, so the result must differ from
  // the input.
  EXPECT_NE(read(c.file), c.text);
  std::vector<std::string> expected_names{"change.diff", "reference.bas", c.file};
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(names_in(""), expected_names) << "patch made or left other files";
}

// WholeFileGoes has nothing but comments, and its file must still exist after patch, since the
// expected names include it. In the tab name the escape is a tab followed by "here"; the last name
// holds two double quotes and one backslash.
const PatchCase kPatchCases[] = {
    {"Sample", sample_text(), false},
    {"SampleTidy", sample_text(), true},
    {"CrlfTidy", "a = 1 ' c\r\n' d\r\n\r\nb = 2\r\n", true},
    {"LastLineLosesItsFeed", "a = 1\nb = 2\n' last", false},
    {"WholeFileGoes", "' one\n' two\n", true},
    {"BlockJoinsLines", "a = 1 /' x\ny '/ + 2\nb = 3\n", false},
    // Names patch reads back only when they are quoted.
    {"NameWithASpace", kCommented, false, "with space.bas"},
    {"NameWithATab", kCommented, false, "tab\there.bas"},
    {"NameWithQuoteAndBackslash", kCommented, false, "say \"hi\" \\ bye.bas"},
};

void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, DiffPatchTest, testing::ValuesIn(kPatchCases), CaseName());

// ---- Verification, what is kept, line ends ------------------------------------------

struct RewriteCase {
  const char* name;
  std::vector<std::string> args;  // standard input is the text
  std::string input;
  int status;
  std::string out;
  std::string err;  // exactly, or a part of it when `err_part`
  // Left false, err is compared whole, so a row with "" requires silence on standard error. When
  // true, err needs a text, as an empty part is found in any message.
  bool err_part = false;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

class RewriteTest : public testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, Filter) {
  const RewriteCase& c = GetParam();
  RunOptions options;
  options.input = c.input;
  const RunResult r = run_cutcomments(c.args, options);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.out, c.out);
  if (c.err_part) {
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.err, c.err);
  }
}

// Taken without nesting, the block ends at the first '/ and leaves " c "; the quote of the second
// '/ then starts a line comment that swallows " d". That is the output the --no-verify row
// expects. Taken as nested, the block runs to the second '/ and leaves " d", so the two readings
// disagree about the code.
const char kNested[] = "a = 1\n/' a /' b '/ c '/ d\n";
const char kTodo[] = "x = 1 ' TODO: fix\ny = 2 ' other\n' FIXME later\nz = 3\n";

const RewriteCase kRewriteCases[] = {
    // Kept whole: the rest goes, each kept comment is named at its first line, exit 0.
    {"NestedKeptWhole", {}, kNested, 0, kNested,
     "-:2: comment kept: removing it would change the code (a nested block comment)\n"},
    {"LoneCarriageReturnKeptWhole", {}, "a = 1 ' x\rb = 2 ' c\rd = 3\r", 0,
     "a = 1 ' x\rb = 2 ' c\rd = 3\r",
     "-:1: comment kept: removing it would change the code (a line comment ended by a carriage "
     "return alone)\n-:2: comment kept: removing it would change the code (a line comment ended "
     "by a carriage return alone)\n"},
    {"TidyKeepsWhole", {"--tidy"}, "x = 1 ' e\ny = a/'c'/b ' d\n", 0, "x = 1\ny = a/'c'/b\n",
     "-:2: comment kept: removing it would change the code (two words would be joined)\n"},
    {"NoVerifyIsThePluginsResult", {"--no-verify"}, kNested, 0, "a = 1\n c \n", ""},
    // Passed.
    {"Metacommand", {}, "'$lang: \"qb\"\nx = 1 ' c\n", 0, "'$lang: \"qb\"\nx = 1 \n", ""},
    // Each line keeps its line end; --no-verify leaves the engine's.
    {"CrlfTrailing", {}, "x = 1 ' c\r\ny = 2\r\n", 0, "x = 1 \r\ny = 2\r\n", ""},
    {"CrlfCommentThenFirstColumn", {}, "x = 1 ' c\r\n' d\r\ny = 2\r\n", 0, "x = 1 \r\ny = 2\r\n", ""},
    {"CrlfFirstColumn", {}, "a\r\n' c\r\nb\r\n", 0, "a\r\nb\r\n", ""},
    {"MixedEndingsKeepTheirOwn", {}, "a\n' c\r\nb\r\n", 0, "a\nb\r\n", ""},
    {"CrlfNoVerify", {"--no-verify"}, "x = 1 ' c\r\ny = 2\r\n", 0, "x = 1 \ny = 2\r\n", ""},
    // --keep and --keep-header.
    {"Keep", {"--keep", "^\\s*(TODO|FIXME)"}, kTodo, 0,
     "x = 1 ' TODO: fix\ny = 2 \n' FIXME later\nz = 3\n", ""},
    {"KeepSeesTheTextAfterTheMarker", {"--keep", "^['\\s]*TODO"},
     "x = 1 ' TODO a\ny = 2 '' TODO b\nz = 3 ' todo\n", 0,
     "x = 1 ' TODO a\ny = 2 '' TODO b\nz = 3 \n", ""},
    {"KeepRepeated", {"--keep=TODO", "--keep", "FIXME"}, kTodo, 0,
     "x = 1 ' TODO: fix\ny = 2 \n' FIXME later\nz = 3\n", ""},
    {"KeepTidy", {"--tidy", "--keep", "TODO|FIXME"}, kTodo, 0,
     "x = 1 ' TODO: fix\ny = 2\n' FIXME later\nz = 3\n", ""},
    {"KeepBlockAndRem", {"--tidy", "--keep", "Copyright"},
     "/' Copyright me '/\nREM Copyright too\nx = 1 /' a '/\n", 0,
     "/' Copyright me '/\nREM Copyright too\nx = 1\n", ""},
    {"KeepHeader", {"--keep-header"}, "' Copyright me\n' licence\n\nx = 1 ' c\n' d\ny\n", 0,
     "' Copyright me\n' licence\n\nx = 1 \ny\n", ""},
    {"KeepHeaderBlock", {"--keep-header", "--tidy"}, "/' licence\n   text '/\nx = 1 ' c\n", 0,
     "/' licence\n   text '/\nx = 1\n", ""},
    {"KeepHeaderOnlyComments", {"--keep-header"}, "' a\n' b\n", 0, "' a\n' b\n", ""},
    {"KeepHeaderEndingOnTheCodeLine", {"--keep-header"}, "/' a\nb '/ x = 1 ' c\n", 0,
     "/' a\nb '/ x = 1 \n", ""},
    {"BadPattern", {"--keep", "a("}, kTodo, 2, "", "--keep 'a(': missing closing parenthesis",
     true},
    {"KeepWithoutPattern", {"--keep"}, kTodo, 2, "", "--keep needs a pattern", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, RewriteTest, testing::ValuesIn(kRewriteCases), CaseName());

// A comment --keep does not keep goes exactly as the plain run takes it, the line feed
// before a first-column comment included, whatever its neighbours are; a kept one stays
// with what its own removal would have taken. Each text, plain and with --tidy.
struct KeepLayoutCase {
  const char* input;
  const char* out;
  const char* tidy_out;
};

TEST(KeepLayout, DroppedCommentsGoAsInAPlainRun) {
  const KeepLayoutCase cases[] = {
      {"x\n' KEEP\n' drop\ny\n", "x\n' KEEP\ny\n", "x\n' KEEP\ny\n"},
      {"x\n' drop\n' KEEP\ny\n", "x\n' KEEP\ny\n", "x\n' KEEP\ny\n"},
      {"' KEEP\n' drop\nx\n", "' KEEP\nx\n", "' KEEP\nx\n"},
      {"' drop\n' KEEP\nx\n", "\n' KEEP\nx\n", "' KEEP\nx\n"},
      {"x\n' KEEP\n' KEEP too\n' drop\ny\n", "x\n' KEEP\n' KEEP too\ny\n",
       "x\n' KEEP\n' KEEP too\ny\n"},
      {"x\n' drop\n' KEEP\n' drop\n' KEEP\n' drop\ny\n", "x\n' KEEP\n' KEEP\ny\n",
       "x\n' KEEP\n' KEEP\ny\n"},
      {"x\n' KEEP\n\n' drop\ny\n", "x\n' KEEP\n\ny\n", "x\n' KEEP\n\ny\n"},
      {"x = 1 ' KEEP\n' drop\ny\n", "x = 1 ' KEEP\ny\n", "x = 1 ' KEEP\ny\n"},
      {"x = 1 ' drop\n' KEEP\ny\n", "x = 1 \n' KEEP\ny\n", "x = 1\n' KEEP\ny\n"},
      {"x\n  ' KEEP\n' drop\ny\n", "x\n  ' KEEP\ny\n", "x\n  ' KEEP\ny\n"},
      {"x\n/' KEEP '/\n' drop\ny\n", "x\n/' KEEP '/\ny\n", "x\n/' KEEP '/\ny\n"},
      {"x\r\n' KEEP\r\n' drop\r\ny\r\n", "x\r\n' KEEP\r\ny\r\n",
       "x\r\n' KEEP\r\ny\r\n"},
      {"x\r\n' drop\r\n' KEEP\r\n' drop\r\ny\r\n", "x\r\n' KEEP\r\ny\r\n",
       "x\r\n' KEEP\r\ny\r\n"},
  };
  for (const KeepLayoutCase& c : cases) {
    RunOptions options;
    options.input = c.input;
    const RunResult plain = run_cutcomments({"--keep", "KEEP"}, options);
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out, c.out) << c.input;
    const RunResult tidy = run_cutcomments({"--tidy", "--keep", "KEEP"}, options);
    EXPECT_EQ(tidy.status, 0) << tidy.err;
    EXPECT_EQ(tidy.out, c.tidy_out) << c.input;
  }
}

// A comment whose removal would change the code stays whole; every other goes, in that file
// too, and the run is done.
TEST_F(CliTest, InPlaceKeepsWholeWhatMustStayAndTreatsTheRest) {
  write("bad.bas", std::string(kNested) + "e ' f\n");
  write("good.bas", kCommented);
  const RunResult r = run_cutcomments({"--in-place", path("bad.bas"), path("good.bas")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, path("bad.bas") + ":2: comment kept: removing it would change the code "
                                     "(a nested block comment)\n");
  EXPECT_EQ(read("bad.bas"), std::string(kNested) + "e \n");
  EXPECT_EQ(read("good.bas"), filtered(kCommented));
  EXPECT_EQ(names_in(""), (std::vector<std::string>{"bad.bas", "good.bas"}));
}

// --check and --diff take the kept comments for code: a file holding nothing else that goes
// is not listed, and the status says nothing would change; the note is printed still.
TEST_F(CliTest, CheckAndDiffTakeKeptCommentsForCode) {
  write("kept.bas", kNested);
  for (const std::string mode : {"--check", "--diff"}) {
    const RunResult r = run_cutcomments({mode, path("kept.bas")});
    EXPECT_EQ(r.status, 0) << mode;
    EXPECT_EQ(r.out, "") << mode;
    EXPECT_EQ(r.err, path("kept.bas") + ":2: comment kept: removing it would change the code "
                                        "(a nested block comment)\n") << mode;
  }
  write("kept.bas", std::string(kNested) + "e ' f\n");
  const RunResult r = run_cutcomments({"--check", path("kept.bas")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, path("kept.bas") + ": 3 bytes would go\n");
}

// The table of causes the editor's tests run, through the filter: the same result, and each
// kept comment named at its first line with its cause.
TEST(CommandLine, KeepsWholeWhatTheEditorKeepsWhole) {
  for (const KeepWholeCase& c : keep_whole_cases()) {
    if (c.selection) continue;
    RunOptions options;
    options.input = c.text;
    const RunResult r = run_cutcomments({}, options);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_EQ(r.out, c.expected) << c.name;
    std::string err;
    for (const KeptWhole& k : c.kept) {
      err += "-:" + std::to_string(k.line) +
             ": comment kept: removing it would change the code" + k.cause + "\n";
    }
    EXPECT_EQ(r.err, err) << c.name;
  }
}

// ---- Folders ------------------------------------------------------------------------

// A tree with files to take, files the extensions leave out, a file the engine must refuse,
// links that must not be followed, a FIFO a walk must not hang on, and (when the test is
// not root, who reads anything) an unreadable file.
class TreeTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    write("tree/a.bas", kCommented);
    write("tree/sub/b.bi", kCommented);
    write("tree/sub/c.txt", kCommented);
    write("tree/sub/deeper/d.bas", kClean);
    write("tree/bad.bas", std::string("' c\n\0", 5));
    write("outside.bas", kCommented);
    write("outside/e.bas", kCommented);
    fs::create_symlink("../outside.bas", path("tree/link.bas"));
    fs::create_symlink("../outside", path("tree/linkdir"));
    ASSERT_EQ(mkfifo(path("tree/fifo.bas").c_str(), 0644), 0);
    write("tree/noread.bas", kCommented, 0);
  }
};

// As a user, whom the unreadable file binds (root would read it).
TEST_F(TreeTest, CheckWalksByExtensionFollowingNoLink) {
  ASSERT_TRUE(share_folder()) << "no unprivileged user";
  RunOptions as_user;
  as_user.folder = dir_.string();
  as_user.unprivileged = true;
  const RunResult r = run_cutcomments({"--check", "-r", "tree"}, as_user);
  EXPECT_EQ(r.status, 2);  // bad.bas and noread.bas failed
  const std::string bytes = std::to_string(sizeof kCommented - 1 - filtered(kCommented).size());
  // Comparing the whole output shows what was left out: c.txt for its extension, d.bas because it
  // has no comment, and both links and the FIFO, although link.bas and fifo.bas carry a matching
  // extension.
  EXPECT_EQ(r.out, "tree/a.bas: " + bytes + " bytes would go\ntree/sub/b.bi: " + bytes +
                       " bytes would go\n");
  EXPECT_NE(r.err.find("cutcomments: tree/bad.bas: holds a zero byte"), std::string::npos);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
  EXPECT_NE(r.err.find("tree/noread.bas: cannot open"), std::string::npos);

  // The list given replaces the default extensions: a.bas is not listed, and the status is 1
  // rather than 2 because bad.bas and noread.bas are no longer taken.
  const RunResult txt = run_here({"--check", "-r", "--ext", ".txt", "tree"});
  EXPECT_EQ(txt.status, 1) << txt.err;
  EXPECT_EQ(txt.out, "tree/sub/c.txt: " + bytes + " bytes would go\n");
}

// A walk leaves hidden files and folders alone (a repository's .git, an editor's backups)
// unless --hidden; a path named on the command line is taken whatever its name.
TEST_F(CliTest, WalkLeavesHiddenEntriesUnlessAsked) {
  for (const char* name : {"w/a.bas", "w/.git/h.bas", "w/.hidden.bas", "w/sub/.cache/c.bas"}) {
    write(name, kCommented);
  }
  const std::string clean = filtered(kCommented);
  const RunResult plain = run_here({"--in-place", "-r", "w"});
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out + plain.err, "");
  EXPECT_EQ(read("w/a.bas"), clean);
  for (const char* name : {"w/.git/h.bas", "w/.hidden.bas", "w/sub/.cache/c.bas"}) {
    EXPECT_EQ(read(name), kCommented) << name;
  }

  const RunResult named = run_here({"--check", "-r", "w/.hidden.bas", "w/.git"});
  EXPECT_EQ(named.status, 1) << named.err;
  EXPECT_NE(named.out.find("w/.hidden.bas: "), std::string::npos) << named.out;
  EXPECT_NE(named.out.find("w/.git/h.bas: "), std::string::npos) << named.out;

  const RunResult hidden = run_here({"--in-place", "-r", "--hidden", "w"});
  EXPECT_EQ(hidden.status, 0) << hidden.err;
  for (const char* name : {"w/.git/h.bas", "w/.hidden.bas", "w/sub/.cache/c.bas"}) {
    EXPECT_EQ(read(name), clean) << name;
  }
}

TEST_F(TreeTest, InPlaceGoesOnPastAFailedFile) {
  const RunResult r = run_here({"--in-place", "--tidy", "-r", "tree"});
  // bad.bas is enough for this status. noread.bas is not asserted on, since whether it can be read
  // depends on the user who runs the tests.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("tree/bad.bas"), std::string::npos) << r.err;
  const std::string clean = filtered(kCommented, true);
  EXPECT_EQ(read("tree/a.bas"), clean);
  EXPECT_EQ(read("tree/sub/b.bi"), clean);
  EXPECT_EQ(read("tree/sub/c.txt"), kCommented);
  EXPECT_EQ(read("tree/sub/deeper/d.bas"), kClean);
  EXPECT_EQ(read("tree/bad.bas"), std::string("' c\n\0", 5));
  // These two lie behind link.bas and linkdir; their comments show that neither link was followed.
  EXPECT_EQ(read("outside.bas"), kCommented);
  EXPECT_EQ(read("outside/e.bas"), kCommented);
  EXPECT_TRUE(fs::is_symlink(path("tree/link.bas")));
  for (const char* folder : {"tree", "tree/sub"}) {
    for (const std::string& name : names_in(folder)) {
      EXPECT_NE(name.front(), '.') << "temporary file left in " << folder;
    }
  }
}

TEST_F(CliTest, WalkTakesExtensionsInAnyLetterCase) {
  write("t/PROG.BAS", kCommented);
  write("t/Lib.Bi", kCommented);
  // Begins with a listed extension but is longer, so the whole extension has to match.
  write("t/notes.basx", kCommented);
  const RunResult r = run_here({"--check", "-r", "t"});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string bytes = std::to_string(sizeof kCommented - 1 - filtered(kCommented).size());
  EXPECT_EQ(r.out, "t/Lib.Bi: " + bytes + " bytes would go\nt/PROG.BAS: " + bytes +
                       " bytes would go\n");
}

TEST_F(CliTest, DashDashEndsTheOptions) {
  write("-x.bas", kCommented);
  // Without the double dash the name would be read as a bundle of option letters.
  const RunResult r = run_here({"--check", "--", "-x.bas"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out.rfind("-x.bas: ", 0), 0u) << r.out;
}

// ---- Several jobs ------------------------------------------------------------------

// Many files of different sizes (so that jobs finish out of order), some clean, some
// refused, temporary files of an interrupted run that the walk reports, and a hard link the
// walk meets before the name it links to, under `root`.
void write_mixed_tree(CliTest& t, const std::string& root) {
  for (int d = 1; d < 7; d += 2) {
    t.write(root + "/d" + std::to_string(d) + "/.f" + std::to_string(d) + ".bas.cc-Ab12Cd", "x");
  }
  for (int i = 0; i < 120; ++i) {
    const std::string name = root + "/d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    std::string text;
    // Every tenth file gets 20000 lines and the others 1 to 13, so a job that starts later can
    // finish much sooner.
    const int lines = i % 10 == 0 ? 20000 : 1 + i % 13;
    for (int k = 0; k < lines; ++k) {
      text += "x" + std::to_string(k) + " = " + std::to_string(i) +
              (k % 3 == 0 ? " ' note\n" : k % 3 == 1 ? " /' a '/ + 1\n" : "\n");
    }
    // The order matters: clean for i = 5, 22, 39, 56, 73, 90 and 107, refused for 3, 32, 61, 90
    // and 119. File 90 is in both lists and, as the later assignment wins, is refused.
    if (i % 17 == 5) text = kClean;
    if (i % 29 == 3) text = std::string("' c\n\0", 5);
    t.write(name + (i % 11 == 4 ? ".bi" : ".bas"), text);
  }
  // File 9 has 9 % 7 = 2 and 9 % 11 = 9, hence d2 and .bas; changing either rule above can break
  // this path.
  ASSERT_EQ(link(t.path(root + "/d2/f9.bas").c_str(), t.path(root + "/d0/z.bas").c_str()), 0);
}

struct JobsCase {
  const char* name;
  std::vector<std::string> args;  // the tree is "tree" in the working folder
};

class JobsTest : public CliTest, public testing::WithParamInterface<JobsCase> {};

// Whatever the number of jobs, the same bytes on each stream, the same status and, for
// --in-place, the same files.
TEST_P(JobsTest, SameAsOneJob) {
  RunResult reference;
  std::string reference_files;
  // -j1 has to come first, as it fills the reference for the rest. -rj8 repeats the -r of the row
  // with the number attached, and the empty string leaves the number of jobs to the program.
  for (const char* jobs : {"-j1", "-rj8", "--jobs=3", ""}) {
    // Each setting gets a fresh tree, because --in-place changes the files, but the tree has the
    // same name in each working folder, so the printed paths can be compared.
    const std::string root = "run" + std::string(jobs);
    write_mixed_tree(*this, root + "/tree");
    std::vector<std::string> args = GetParam().args;
    if (*jobs != '\0') args.push_back(jobs);
    args.push_back("tree");
    RunOptions options;
    options.folder = path(root);
    const RunResult r = run_cutcomments(args, options);
    std::string files;
    for (auto it = fs::recursive_directory_iterator(path(root)); it != fs::end(it); ++it) {
      if (it->is_regular_file()) {
        // The label is relative to the run's folder, whose name differs from run to run; read adds
        // dir_ itself and so needs the longer relative name.
        files += fs::relative(it->path(), path(root)).string() + "\n" +
                 read(fs::relative(it->path(), dir_).string());
      }
    }
    if (std::string(jobs) == "-j1") {
      reference = r;
      reference_files = files;
      EXPECT_NE(r.out + r.err, "");
      continue;
    }
    EXPECT_EQ(r.status, reference.status) << jobs;
    EXPECT_EQ(r.out, reference.out) << jobs;
    EXPECT_EQ(r.err, reference.err) << jobs;
    // EXPECT_EQ would print both texts on failure, and with files of 20000 lines they are very
    // long.
    EXPECT_TRUE(files == reference_files) << jobs << ": the files differ";
  }
  EXPECT_EQ(reference.status, 2);  // the refused files
}

const JobsCase kJobsCases[] = {
    {"Check", {"--check", "-r"}},
    {"Diff", {"--diff", "-r"}},
    {"DiffTidy", {"--diff", "--tidy", "-r"}},
    {"InPlace", {"--in-place", "-r"}},
};

void PrintTo(const JobsCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, JobsTest, testing::ValuesIn(kJobsCases), CaseName());

// A job waiting in a system call (opening a FIFO no one writes) when the run is interrupted
// is woken: the run stops cleanly, and what other jobs had done is still reported.
TEST_F(CliTest, InterruptWakesAJobWaitingOnAFifo) {
  write("a.bas", kCommented);
  write("b.bas", kCommented);
  ASSERT_EQ(mkfifo(path("fifo.bas").c_str(), 0644), 0);
  RunOptions options;
  options.folder = dir_.string();
  // Four jobs for three files leave one free to block on the FIFO while the others go on; the FIFO
  // gets no writer, so its open cannot return by itself.
  Child child({"--check", "-j", "4", "a.bas", "fifo.bas", "b.bas"}, options);
  ASSERT_TRUE(child.started());
  // The signal must not come before the first result is out, or there would be no finished work
  // whose report could be checked.
  ASSERT_TRUE(child.wait_for_out("a.bas: "));
  child.send(SIGINT);
  const RunResult r = child.finish();
  // SIGINT is 2, giving 130, the value shells use for a program ended by that signal.
  EXPECT_EQ(r.status, 128 + SIGINT);
  EXPECT_EQ(r.out.rfind("a.bas: ", 0), 0u) << r.out;
  EXPECT_NE(r.err.find("cutcomments: interrupted\n"), std::string::npos) << r.err;
}

// One signal ends a run that waits on a FIFO named on the command line, promptly and with
// one job as with several, wherever it lands: before the run's handlers are in place, just
// before or while it opens the FIFO, or waits to read it (a FIFO no one writes, one a
// writer holds open without writing, standard input held open). (The moment between the
// run's last look at the signal and its wait is too short to be hit from outside at will;
// interrupt_test holds the wait to what closes it.)
TEST_F(CliTest, OneInterruptEndsARunWaitingOnAFifo) {
  write("a.bas", kCommented);
  ASSERT_EQ(mkfifo(path("fifo.bas").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(path("held.bas").c_str(), 0644), 0);
  const int writer = open(path("held.bas").c_str(), O_RDWR | O_CLOEXEC);  // a silent writer
  ASSERT_GE(writer, 0);
  RunOptions options;
  options.folder = dir_.string();
  for (const char* waited : {"fifo.bas", "held.bas", "-"}) {
    for (const char* jobs : {"-j1", "-j2"}) {
      for (const int delay_us : {0, 300, 1000, 2000, 3000, 5000, 10000, 100000}) {
        Child child({"--check", jobs, "a.bas", waited}, options);
        ASSERT_TRUE(child.started());
        usleep(static_cast<useconds_t>(delay_us));
        child.send(SIGINT);
        const RunResult r = child.finish(std::chrono::seconds(1));
        EXPECT_EQ(r.status, 128 + SIGINT)
            << waited << ", " << jobs << ", signal after " << delay_us << " us";
      }
    }
  }
  close(writer);
}

// A reader that goes away (`| head`) ends the run as it ends any program writing to it, by
// SIGPIPE, whichever of the run's threads wrote: one long text, many files with one job or
// several. A run that went on would hang on the FIFO named last, which no one writes.
TEST_F(CliTest, AReaderThatGoesAwayEndsTheRunBySigpipe) {
  std::string big;
  while (big.size() < (size_t{8} << 20)) big += "a = \"s\" ' note\n";
  write("big.bas", big);
  for (int i = 0; i < 2000; ++i) write("t/f" + std::to_string(i) + ".bas", kCommented);
  ASSERT_EQ(mkfifo(path("fifo.bas").c_str(), 0644), 0);
  const std::string folder = dir_.string();
  const std::vector<std::vector<std::string>> runs = {{"big.bas"},
                                                      {"--check", "-j1", "-r", "t", "fifo.bas"},
                                                      {"--check", "-j4", "-r", "t", "fifo.bas"},
                                                      {"--diff", "-j4", "-r", "t", "fifo.bas"}};
  for (const std::vector<std::string>& args : runs) {
    std::vector<char*> argv{const_cast<char*>(CUTCOMMENTS_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      signal(SIGPIPE, SIG_DFL);
      if (chdir(folder.c_str()) == 0) execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    char byte;
    EXPECT_EQ(::read(out[0], &byte, 1), 1) << args[0];  // then the reader goes
    close(out[0]);
    int status = 0;
    pid_t ended = 0;
    for (int waited_ms = 0; ended == 0 && waited_ms < 60000; waited_ms += 10) {
      ended = waitpid(pid, &status, WNOHANG);
      if (ended == 0) usleep(10000);
    }
    if (ended == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << args[0] << " " << args[1] << ": still running";
      continue;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE)
        << args[0] << " " << args.size() << ": status " << status;
  }
}

// ---- The progress line -------------------------------------------------------------

TEST_F(CliTest, ProgressLineOnlyForManyFilesOnATerminal) {
  for (int i = 0; i < 301; ++i) write("many/f" + std::to_string(i) + ".bas", kClean);
  RunOptions terminal;
  terminal.folder = dir_.string();
  terminal.stderr_terminal = true;
  const RunResult shown = run_cutcomments({"--check", "-r", "many"}, terminal);
  // A status of -1 is no exit code of the program; the test is skipped, since without a terminal
  // there is no progress line to look for.
  if (shown.status == -1) GTEST_SKIP() << "no pseudo-terminal to be had";
  EXPECT_EQ(shown.status, 0);
  EXPECT_NE(shown.err.find("301/301 files"), std::string::npos) << shown.err;

  const RunResult piped = run_here({"--check", "-r", "many"});
  EXPECT_EQ(piped.err, "");

  fs::remove(path("many/f0.bas"));  // 300 files: not "more than a few hundred"
  // With the 301 files above this pins the limit: 300 stay silent, 301 show the line.
  EXPECT_EQ(run_cutcomments({"--check", "-r", "many"}, terminal).err, "");
}

}  // namespace
