#pragma once
// The command line of cutcomments.
#include <cstddef>
#include <string>
#include <vector>

#include "file_walk.h"
#include "keep_rules.h"

namespace cutcomments {

enum class Mode {
  filter,    // one text to standard output
  in_place,  // --in-place: rewrite the files
  check,     // --check: list the files holding comments
  diff,      // --diff: print what a rewrite would change
};

struct Options {
  Mode mode = Mode::filter;
  bool tidy = false;
  bool verify = true;  // --no-verify: exactly the plug-in's result, unchecked
  KeepRules keep;      // --keep REGEX, --keep-header
  bool force = false;
  size_t jobs = 0;  // -j N: files treated at once; 0: as many as the process has cores  // --force: rewrite hard-linked files and files whose owner cannot stay
  bool help = false;
  bool version = false;
  WalkOptions walk{false, {".bas", ".bi"}};  // the host language's source and include files
  std::vector<std::string> paths;
};

// Reads argv into `options`; false with a one-line `error` on a command line that makes no
// sense (unknown option, two modes, a walk without a mode that takes many files...).
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// The --help text, a short manual page.
const char* help_text();

}  // namespace cutcomments
