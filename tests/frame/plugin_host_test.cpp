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

#include "case_name.h"

namespace {

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PluginHost : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path() / "plugin-host-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    write("doc.bas", "a ' one\nb ' two\n");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  // Runs plugin-host in the temporary directory with `args` (shell words), its output to
  // `out` (a path).
  Outcome run(const std::string& args, const std::string& out = "out") {
    const std::string command = "cd '" + dir_.string() + "' && '" PLUGIN_HOST "' " + args +
                                " >" + out + " 2>err";
    const int status = std::system(command.c_str());
    Outcome r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(dir_ / "out");
    r.err = slurp(dir_ / "err");
    return r;
  }

  std::filesystem::path dir_;
};

TEST_F(PluginHost, StripsTheWholeDocument) {
  const Outcome r = run("doc.bas");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "a \nb \n");
  EXPECT_EQ(r.err, "");
}

TEST_F(PluginHost, StripsOnlyTheSelectedBytes) {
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
  EXPECT_NE(r.out.find("\n  Extended editing >\n    Cut comments\n&Help >"), std::string::npos)
      << r.out;
}

TEST_F(PluginHost, HelpGoesToStdout) {
  const Outcome r = run("--help");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out.rfind("usage: plugin-host", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("--menu [FILE]"), std::string::npos) << r.out;
}

struct BadInput {
  const char* name;
  const char* args;
  const char* message;  // what the one line says
  friend void PrintTo(const BadInput& row, std::ostream* os) { *os << row.name; }
};

class PluginHostBadInput : public PluginHost, public ::testing::WithParamInterface<BadInput> {};

TEST_P(PluginHostBadInput, FailsWithOneLineAndExitCode2) {
  const Outcome r = run(GetParam().args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("plugin-host: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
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
