#pragma once
// Runs the built cutcomments as a user would, with what it prints caught.
#include <string>
#include <vector>

struct RunOptions {
  std::string input;            // standard input
  std::string folder;           // working folder; empty: the test's own
  long file_size_limit = 0;     // RLIMIT_FSIZE in bytes, 0: none (makes writes fail, even as root)
  bool stderr_terminal = false; // standard error on a pseudo-terminal
};

struct RunResult {
  int status;  // the exit status; 128 + the signal when killed; -1 when it could not start
  std::string out;
  std::string err;
};

RunResult run_cutcomments(const std::vector<std::string>& args, const RunOptions& options = {});
