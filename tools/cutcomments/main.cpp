// cutcomments: the comment-stripping engine as a command-line filter, for one text or for
// many files at once.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encoding.h"
#include "errno_text.h"
#include "file_io.h"
#include "file_walk.h"
#include "in_order.h"
#include "interrupt.h"
#include "options.h"
#include "output.h"
#include "progress.h"
#include "shown_name.h"
#include "strip.h"
#include "unified_diff.h"

namespace cutcomments {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitCommentsFound = 1;
constexpr int kExitError = 2;

std::string error_line(const std::string& path, const std::string& reason) {
  return "cutcomments: " + shown_name(path) + ": " + reason + "\n";
}

void report_error(const std::string& path, const std::string& reason) {
  std::fputs(error_line(path, reason).c_str(), stderr);
}

// What the treatment of one file has to say, kept until its turn comes to be printed.
struct FileOutcome {
  explicit FileOutcome(std::FILE* stream) : out(stream) {}
  Output out;            // for standard output
  std::string messages;  // for standard error, whole lines
  bool failed = false;   // the file could not be treated
  bool has_comments = false;
  bool rewritten = false;
  // Device and inode of the file opened, which tell its names apart (not for standard
  // input, read anew each time it is named).
  bool identified = false;
  std::pair<dev_t, ino_t> identity;
  bool again = false;  // met before by another name: nothing of it counts
};

// Whether the file of `outcome` was met before by another name (and remembers it); empty
// where this is not asked.
using MetBefore = std::function<bool(const FileOutcome& outcome)>;

int output_failed() {
  std::fprintf(stderr, "cutcomments: %s\n", errno_text("cannot write the output").c_str());
  return kExitError;
}

// Everything buffered for standard output must have reached it for a run to succeed.
int finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) return output_failed();
  return status;
}

// `verify_threads`: how many threads one file's verification may take.
RewriteOptions rewrite_options(const Options& options, size_t verify_threads) {
  return RewriteOptions{options.tidy, options.verify, &options.keep, verify_threads};
}

// A line for each comment kept whole, located as compilers locate theirs so that editors jump
// to it: "prog.bas:15: comment kept: removing it would change the code (...)".
std::string kept_whole_lines(const std::string& path, const language::Verdict& verdict) {
  std::string lines;
  for (const language::KeptComment& c : verdict.kept_whole) {
    lines += shown_name(path) + ":" + std::to_string(c.line) +
             ": comment kept: removing it would change the code" +
             language::cause_text(c.cause) + "\n";
  }
  return lines;
}

// One long text is traced on every core at once, each thread into buffers the engine takes
// for each piece and gives back after it. The allocator keeps them, and takes room from the
// system in large steps: else every piece's buffers come fresh from the system and go back,
// and the threads queue on the kernel's lock of the address space each time.
void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the most it takes
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 16 << 20);
}

// What the plain filter reads and makes, left to the end of the process: the system takes
// back a whole process faster than the pages of a long text handed back a call at a time.
struct FilterRun {
  SourceFile file;
  FileRewrite rewrite;
};

// The plain filter: nothing reaches standard output unless the whole text could be read and
// its rewrite made.
int run_filter(const Options& options) {
  const std::string path = options.paths.empty() ? "-" : options.paths.front();
  static FilterRun* const lasting = new FilterRun;  // once a process
  SourceFile& file = lasting->file;
  FileRewrite& rewrite = lasting->rewrite;
  language::Verdict verdict;
  std::string error;
  ReadOptions read_options;
  read_options.map = true;  // one file, written out from where the system holds it
  read_options.threads = usable_cores();
  if (!read_source(path, read_options, file, error)) {
    report_error(path, error);
    return kExitError;
  }
  // Not before: the buffers a read from a pipe doubles through would stay, every one.
  keep_freed_memory();
  if (!make_file_rewrite(file.text(), rewrite_options(options, read_options.threads), rewrite,
                    verdict, error)) {
    report_error(path, error);
    return kExitError;
  }
  if (file.changed_since_read()) {
    report_error(path, "changed while being treated; nothing written");
    return kExitError;
  }
  std::fputs(kept_whole_lines(path, verdict).c_str(), stderr);
  if (!write_rewrite(STDOUT_FILENO, rewrite.of_file)) return output_failed();
  // The output came from the file as it is now: it must still be the text that was treated.
  if (file.changed_since_read()) {
    report_error(path, "changed while its output was written; the output is not to be trusted");
    return kExitError;
  }
  return finish(kExitDone);
}

// One file of a many-file run, its report into `outcome`. False with `error` when it
// failed (an empty `error` when the run was interrupted). `slot` is the thread's own.
// A file `met_before` knows is left once opened.
bool treat_file(const Options& options, const FoundFile& found, size_t slot,
                size_t verify_threads, const MetBefore& met_before, FileOutcome& outcome,
                std::string& error) {
  const std::string& path = found.path;
  if (options.mode == Mode::in_place && path == "-") {
    error = "standard input cannot be rewritten in place";
    return false;
  }
  ReadOptions read_options;
  read_options.regular_only = options.mode == Mode::in_place;
  read_options.follow_link = found.named;
  if (found.root) {
    read_options.beneath = found.root->fd();
    read_options.below = found.below;
  }
  SourceFile file;
  FileRewrite rewrite;
  language::Verdict verdict;
  const bool read = read_source(path, read_options, file, error);
  outcome.identified = path != "-" && file.identity(outcome.identity);
  if (outcome.identified && met_before && met_before(outcome)) {
    outcome.again = true;
    return true;
  }
  if (!read || !make_file_rewrite(file.text(), rewrite_options(options, verify_threads), rewrite,
                             verdict, error)) {
    return false;
  }
  outcome.messages += kept_whole_lines(path, verdict);
  outcome.has_comments = rewrite.of_file.changed();
  if (!outcome.has_comments) return true;  // an unchanged file is not rewritten: its time stays
  switch (options.mode) {
    case Mode::check:
      outcome.out.append(shown_name(path) + ": " +
                         std::to_string(file.text().size() - rewrite.of_file.size()) +
                         " bytes would go\n");
      return true;
    case Mode::diff:
      unified_diff(rewrite.shown(), path, outcome.out);
      return true;
    case Mode::in_place: {
      WriteOptions write_options;
      write_options.force = options.force;
      write_options.slot = slot;
      std::vector<std::string> warnings;
      const WriteResult result =
          write_atomically(file, rewrite.of_file, write_options, error, warnings);
      for (const std::string& warning : warnings) outcome.messages += error_line(path, warning);
      outcome.rewritten = result == WriteResult::written;
      if (result == WriteResult::interrupted) error.clear();
      return outcome.rewritten;
    }
    case Mode::filter:
      break;
  }
  return true;
}

// treat_file with its failure turned into a message; safe on any thread.
void treat(const Options& options, const FoundFile& found, size_t slot, size_t verify_threads,
           const MetBefore& met_before, FileOutcome& outcome) {
  std::string error;
  bool ok;
  try {
    ok = treat_file(options, found, slot, verify_threads, met_before, outcome, error);
  } catch (const std::bad_alloc&) {
    ok = false;
    error = "out of memory";
  }
  if (!ok && !error.empty()) {
    outcome.messages += error_line(found.path, error);
    outcome.failed = true;
  }
}

size_t jobs_for(const Options& options) {
  return options.jobs != 0 ? options.jobs : usable_cores();
}

// One entry of a many-file run, in the order the walk met it: a file to treat, or what the
// walk had to say about a path (then the outcome is made by the walk).
struct Entry {
  FoundFile file;
  bool walk_report = false;
  std::unique_ptr<FileOutcome> outcome;
};

int run_many(const Options& options) {
  size_t jobs = jobs_for(options);
  // Without a walk the files are the ones named: no more jobs than that, so that a single
  // file's long diff goes out as it is made.
  if (!options.walk.recursive) jobs = std::min(jobs, options.paths.size());
  // Files one at a time leave the cores to each file's verification.
  const size_t verify_threads = jobs == 1 ? jobs_for(options) : 1;
  catch_interrupts(jobs);
  // One job writes a long diff out as it is made; several keep each report until its turn.
  std::FILE* const stream = jobs <= 1 ? stdout : nullptr;
  WalkOptions walk = options.walk;
  // Where nothing is written, the walk takes files on what their folder's listing says, and
  // a file met again by another name is left out here, in the walk's order, by what its
  // opening found (a rewrite must know it before it writes: there, the walk tells). That is
  // when it is published, or, where its report goes out as it is made, as soon as it is
  // opened: everything before it is published by then.
  walk.look_at_files = options.mode == Mode::in_place;
  std::set<std::pair<dev_t, ino_t>> files_met;
  const MetBefore met_before = [&](const FileOutcome& outcome) {
    return !files_met.insert(outcome.identity).second;
  };
  const MetBefore met_when_opened = !walk.look_at_files && stream ? met_before : MetBefore();
  const bool met_when_published = !walk.look_at_files && !stream;
  bool failed = false;
  bool found = false;
  size_t rewritten_files = 0;
  Progress progress;
  GrowingTable<Entry> entries;
  const auto work = [&](size_t i, size_t slot) {
    Entry& entry = entries[i];
    if (entry.walk_report) return;  // its outcome is made
    entry.outcome = std::make_unique<FileOutcome>(stream);
    treat(options, entry.file, slot, verify_threads, met_when_opened, *entry.outcome);
  };
  const auto publish = [&](size_t i) {
    Entry& entry = entries[i];
    FileOutcome& outcome = *entry.outcome;
    if (outcome.again ||
        (met_when_published && outcome.identified && met_before(outcome))) {
      progress.advance();
      entry = Entry{};
      return;
    }
    progress.clear();
    outcome.out.flush();
    const std::string held = outcome.out.take();
    if (std::fwrite(held.data(), 1, held.size(), stdout) != held.size()) pass_on_broken_pipe();
    if (!outcome.messages.empty()) {
      // Where both streams are one terminal, in the order of the files.
      if (std::fflush(stdout) != 0) pass_on_broken_pipe();
      std::fputs(outcome.messages.c_str(), stderr);
    }
    failed = failed || outcome.failed;
    found = found || outcome.has_comments;
    rewritten_files += outcome.rewritten ? 1 : 0;
    if (!entry.walk_report) progress.advance();
    entry = Entry{};
  };
  // How far the workers may run ahead of what is printed: far, where a file's report is a
  // line (a slow file then holds up no one); not as far where it is a whole diff, which is
  // held until its turn.
  const size_t window = options.mode == Mode::diff ? std::max<size_t>(64, 16 * jobs)
                                                   : std::max<size_t>(4096, 512 * jobs);
  // What was printed goes out soon, whatever comes next: a later hang or kill must not
  // swallow what was found. Not at once: a write for each file would cost more than many
  // a file's treatment.
  InOrder order(jobs, window, work, publish, [] {
                  if (std::fflush(stdout) != 0) pass_on_broken_pipe();
                },
                std::chrono::milliseconds(10));
  size_t files = 0;
  bool too_many = false;
  // Files are treated while the walk goes on; its reports take their place among them.
  const auto add = [&](FoundFile file, std::unique_ptr<FileOutcome> report) {
    if (!entries.grow()) {
      too_many = true;
      return false;
    }
    Entry& entry = entries[entries.size() - 1];
    entry.file = std::move(file);
    entry.walk_report = report != nullptr;
    entry.outcome = std::move(report);
    if (!entry.walk_report) progress.found(++files);
    return order.add();
  };
  const auto walk_report = [&](bool is_error) {
    return [&, is_error](const std::string& path, const std::string& reason) {
      auto report = std::make_unique<FileOutcome>(nullptr);
      report->messages = error_line(path, reason);
      report->failed = is_error;
      add(FoundFile{}, std::move(report));
    };
  };
  order.run([&] {
    walk_files(options.paths, walk, WalkReports{walk_report(true), walk_report(false)},
               [&](FoundFile file) { return add(std::move(file), nullptr); });
  });
  if (too_many) {
    std::fprintf(stderr, "cutcomments: more than %zu files and reports in one run; the rest "
                 "were not treated\n", GrowingTable<Entry>::kMaxSize);
    failed = true;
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
