// cutcomments: the comment-stripping engine as a command-line filter, for one text or for
// many files at once.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "file_io.h"
#include "file_walk.h"
#include "interrupt.h"
#include "options.h"
#include "progress.h"
#include "shown_name.h"
#include "strip.h"
#include "unified_diff.h"

namespace cutcomments {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitCommentsFound = 1;
constexpr int kExitError = 2;

void report_error(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "cutcomments: %s: %s\n", shown_name(path).c_str(), reason.c_str());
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
  SourceFile file;
  Rewrite rewrite;
  std::string error;
  if (!read_source(path, ReadOptions{}, file, error) ||
      !strip_comments(file.text(), options.tidy, rewrite, error)) {
    report_error(path, error);
    return kExitError;
  }
  if (!write_rewrite(STDOUT_FILENO, rewrite)) {
    std::fprintf(stderr, "cutcomments: cannot write the output: %s\n", std::strerror(errno));
    return kExitError;
  }
  return finish(kExitDone);
}

// One file of a many-file run. False with `error` when it failed (an empty `error` when
// the run was interrupted); `has_comments` tells whether the run would change it, and
// `rewritten` whether it did.
bool treat_file(const Options& options, const FoundFile& found, bool& has_comments,
                bool& rewritten, std::string& error) {
  const std::string& path = found.path;
  if (options.mode == Mode::in_place && path == "-") {
    error = "standard input cannot be rewritten in place";
    return false;
  }
  ReadOptions read_options;
  read_options.regular_only = options.mode == Mode::in_place;
  read_options.follow_link = found.named;
  SourceFile file;
  Rewrite rewrite;
  if (!read_source(path, read_options, file, error) ||
      !strip_comments(file.text(), options.tidy, rewrite, error)) {
    return false;
  }
  has_comments = rewrite.changed();
  if (!has_comments) return true;  // an unchanged file is not rewritten: its time stays
  switch (options.mode) {
    case Mode::check:
      std::printf("%s: %zu bytes would go\n", shown_name(path).c_str(),
                  file.text().size() - rewrite.size());
      std::fflush(stdout);  // a later hang or kill must not swallow what was found
      return true;
    case Mode::diff: {
      Output out(stdout);
      unified_diff(rewrite, path, out);
      if (out.flush()) return true;
      error = "cannot write the diff";
      return false;
    }
    case Mode::in_place: {
      WriteOptions write_options;
      write_options.force = options.force;
      std::vector<std::string> warnings;
      const WriteResult result =
          write_atomically(file, rewrite, write_options, error, warnings);
      for (const std::string& warning : warnings) report_error(path, warning);
      rewritten = result == WriteResult::written;
      if (result == WriteResult::interrupted) error.clear();
      return rewritten;
    }
    case Mode::filter:
      break;
  }
  return true;
}

int run_many(const Options& options) {
  catch_interrupts(1);
  bool failed = false;
  bool found = false;
  size_t rewritten_files = 0;
  const auto report = [&](const std::string& path, const std::string& reason) {
    report_error(path, reason);
    failed = true;
  };
  const auto notice = [&](const std::string& path, const std::string& reason) {
    report_error(path, reason);
  };
  const std::vector<FoundFile> files =
      collect_files(options.paths, options.walk, WalkReports{report, notice});
  Progress progress(files.size());
  for (const FoundFile& file : files) {
    if (interrupt_signal() != 0) break;
    bool has_comments = false;
    bool rewritten = false;
    std::string error;
    bool ok;
    try {
      ok = treat_file(options, file, has_comments, rewritten, error);
    } catch (const std::bad_alloc&) {
      ok = false;
      error = "out of memory";
    }
    progress.clear();
    if (!ok && !error.empty()) report(file.path, error);
    found = found || has_comments;
    rewritten_files += rewritten ? 1 : 0;
    progress.advance();
  }
  if (const int signal = interrupt_signal()) {
    progress.clear();
    std::fflush(stdout);
    if (options.mode == Mode::in_place) {
      std::fprintf(stderr, "cutcomments: interrupted; %zu file%s rewritten\n", rewritten_files,
                   rewritten_files == 1 ? "" : "s");
    } else {
      std::fputs("cutcomments: interrupted\n", stderr);
    }
    die_of(signal);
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
