// cutcomments: the comment-stripping engine as a command-line filter, for one text or for
// many files at once.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "file_io.h"
#include "file_walk.h"
#include "options.h"
#include "progress.h"
#include "strip.h"
#include "unified_diff.h"

namespace cutcomments {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitCommentsFound = 1;
constexpr int kExitError = 2;

void report_error(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "cutcomments: %s: %s\n", path.c_str(), reason.c_str());
}

// Everything buffered for standard output must have reached it for a run to succeed.
int finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "cutcomments: cannot write the output: %s\n", std::strerror(errno));
    return kExitError;
  }
  return status;
}

// The plain filter: nothing reaches standard output unless the whole text could be read.
int run_filter(const Options& options) {
  const std::string path = options.paths.empty() ? "-" : options.paths.front();
  std::string text;
  Rewrite rewrite;
  std::string error;
  if (!read_text(path, InputKind::any, text, error) ||
      !strip_comments(text, options.tidy, rewrite, error)) {
    report_error(path, error);
    return kExitError;
  }
  if (!write_rewrite(STDOUT_FILENO, rewrite)) {
    std::fprintf(stderr, "cutcomments: cannot write the output: %s\n", std::strerror(errno));
    return kExitError;
  }
  return finish(kExitDone);
}

// One file of a many-file run. False with `error` when it failed; `has_comments` tells
// whether the run would change it.
bool treat_file(const Options& options, const std::string& path, bool& has_comments,
                std::string& error) {
  if (options.mode == Mode::in_place && path == "-") {
    error = "standard input cannot be rewritten in place";
    return false;
  }
  const InputKind kind = options.mode == Mode::in_place ? InputKind::regular_only : InputKind::any;
  std::string text;
  Rewrite rewrite;
  if (!read_text(path, kind, text, error) ||
      !strip_comments(text, options.tidy, rewrite, error)) {
    return false;
  }
  has_comments = rewrite.changed();
  if (!has_comments) return true;  // an unchanged file is not rewritten: its time stays
  switch (options.mode) {
    case Mode::check:
      std::printf("%s: %zu bytes would go\n", path.c_str(), text.size() - rewrite.size());
      return true;
    case Mode::diff: {
      Output out(stdout);
      unified_diff(rewrite, path, out);
      if (out.flush()) return true;
      error = "cannot write the diff";
      return false;
    }
    case Mode::in_place:
      return write_atomically(path, rewrite.text(), error);
    case Mode::filter:
      break;
  }
  return true;
}

int run_many(const Options& options) {
  bool failed = false;
  bool found = false;
  const auto report = [&](const std::string& path, const std::string& reason) {
    report_error(path, reason);
    failed = true;
  };
  const std::vector<std::string> files = collect_files(options.paths, options.walk, report);
  Progress progress(files.size());
  for (const std::string& path : files) {
    bool has_comments = false;
    std::string error;
    bool ok;
    try {
      ok = treat_file(options, path, has_comments, error);
    } catch (const std::bad_alloc&) {
      ok = false;
      error = "out of memory";
    }
    progress.clear();
    if (!ok) report(path, error);
    found = found || has_comments;
    progress.advance();
  }
  if (failed) return finish(kExitError);
  // Like diff(1), --diff says by its status whether it printed a change.
  const bool reports_changes = options.mode == Mode::check || options.mode == Mode::diff;
  return finish(reports_changes && found ? kExitCommentsFound : kExitDone);
}

}  // namespace
}  // namespace cutcomments

int main(int argc, char** argv) {
  using namespace cutcomments;
  Options options;
  std::string error;
  if (!parse_options(argc, argv, options, error)) {
    std::fprintf(stderr, "cutcomments: %s\nTry 'cutcomments --help'.\n", error.c_str());
    return kExitError;
  }
  if (options.help) {
    std::fputs(help_text(), stdout);
    return finish(kExitDone);
  }
  if (options.version) {
    std::puts("cutcomments " CUTCOMMENTS_VERSION);
    return finish(kExitDone);
  }
  try {
    return options.mode == Mode::filter ? run_filter(options) : run_many(options);
  } catch (const std::bad_alloc&) {
    std::fputs("cutcomments: out of memory\n", stderr);
    return kExitError;
  }
}
