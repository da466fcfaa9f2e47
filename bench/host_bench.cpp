// The headless host as a user runs it, and the stand-in editor under it.
//
// plugin-host on 1, 8 and 64 MiB of typical code, on each of the command's two ways, against
// a floor timed in the same run: the engine's traced pipeline in this process, plus reading
// the file (mapped, as the programs read it) and writing it out. Beside it, the command's
// own work on the text: the pipeline and the language's check that the result keeps the
// code. Best of several runs of a child process, its output thrown away.
//
// Beside that floor, one a process meets too: cutcomments, this project's own filter, as a
// child process reading FILE, running the pipeline (and, without --no-verify, the same check)
// and printing to /dev/null. It pays what any fresh process pays (its start, fresh pages for
// every text it fills) and none of the editor's copies.
//
// Then the check where every line holds a comment that must stay (a nested block comment), at
// 1 and 8 MiB: its time must grow with the text, not with the text times its culprits.
//
// Then the stand-in's deletions, every removed stretch of a typical text deleted from the
// last to the first as the command does, at sizes doubling from 1 to 32 MiB: the time a
// deletion takes must not grow with the text (no copy of its tail, no recount of its lines).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host_timing.h"
#include "language/keep_whole.h"
#include "plugins/plug_cut_comments/edit_plan.h"
#include "plugins/plug_cut_comments/engine/engine.h"
#include "shapes.h"
#include "toolkit_standin.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;
constexpr int kRuns = 5;

double now_ms() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// plugin-host on `file` with PLUGCC_EDIT_PATH=`way`, its output to /dev/null: wall ms, or -1.
double run_host(const std::string& file, const char* way) {
  const std::string env = std::string("PLUGCC_EDIT_PATH=") + way;
  return run_quietly(PLUGCC_PLUGIN_HOST, file, env.c_str());
}

// Reading `file` as plugin-host and cutcomments read a regular file (mapped, its pages filled
// in at once) and writing it to /dev/null, the least any host must do: ms. Reading into
// fresh memory instead costs more than the pipeline on 64 MiB, faulted in a page at a time.
double read_and_write(const std::string& file, size_t size) {
  const double start = now_ms();
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) return now_ms() - start;
  void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  close(fd);
  if (bytes == MAP_FAILED) return now_ms() - start;
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    if (write(null, bytes, size) < 0) std::perror("/dev/null");
    close(null);
  }
  munmap(bytes, size);
  return now_ms() - start;
}

double traced_pipeline(const std::string& text) {
  std::vector<plugcc::Span> kept;
  const double start = now_ms();
  plugcc::CutResult cut = plugcc::cut_comments_traced(text.data(), text.size(), kept);
  const double ms = now_ms() - start;
  std::free(cut.text.PDATA);
  return ms;
}

// The language's check of the pipeline's result, as the command makes it on a whole text.
double code_check(const std::string& text) {
  std::vector<plugcc::Span> kept;
  plugcc::CutResult cut = plugcc::cut_comments_traced(text.data(), text.size(), kept);
  std::free(cut.text.PDATA);
  const double start = now_ms();
  language::keep_code_whole(text, kept, nullptr,
                            language::comparing_threads());
  return now_ms() - start;
}

// cutcomments on `file`, checked or not, its output to /dev/null: wall ms, or -1.
double run_filter(const std::string& file, bool checked) {
  std::vector<std::string> args;
  if (!checked) args.emplace_back("--no-verify");
  args.push_back(file);
  return run_quietly(CUTCOMMENTS_PROGRAM, args);
}

struct ProcessFloor {
  size_t mib;
  double floor;            // the in-process floor above
  double filter;           // cutcomments --no-verify FILE
  double filter_checked;   // cutcomments FILE
  double deleting;
  double replacing;
};

void print_process_floor(const std::vector<ProcessFloor>& rows) {
  std::printf(
      "\nThe same runs of plugin-host against a process doing the floor's work: cutcomments\n"
      "--no-verify FILE > /dev/null (read, pipeline, print), and cutcomments FILE (with the\n"
      "check); best of %d. \"/ floor\": each process against the floor above, which no\n"
      "host meets 3 times where a process start and the check alone take more\n\n",
      kRuns);
  std::printf("%-8s %12s %8s %9s %9s %14s %8s %9s %9s\n", "size", "--no-verify", "/ floor",
              "deleting", "replacing", "cutcomments", "/ floor", "deleting", "replacing");
  for (const ProcessFloor& r : rows) {
    std::printf("%4zu MiB %9.1f ms %8.2f %9.2f %9.2f %11.1f ms %8.2f %9.2f %9.2f\n", r.mib,
                r.filter, r.filter / r.floor, r.deleting / r.filter, r.replacing / r.filter,
                r.filter_checked, r.filter_checked / r.floor, r.deleting / r.filter_checked,
                r.replacing / r.filter_checked);
  }
}

void host_against_floor() {
  std::printf(
      "plugin-host FILE > /dev/null on typical code, each way, against the floor: the traced\n"
      "pipeline in this process plus reading FILE (mapped) and writing it to /dev/null; best\n"
      "of %d (target: each way <= 3 x floor). \"check\": the command's check that the\n"
      "result keeps the code, part of its work beside the pipeline; \"/ work\": each way\n"
      "against the floor with it\n\n",
      kRuns);
  std::printf("%-8s %10s %10s %10s %12s %7s %12s %7s %4s %10s %7s %7s\n", "size", "pipeline",
              "read+write", "floor", "deleting", "ratio", "replacing", "ratio", "met", "check",
              "/ work", "/ work");
  std::vector<ProcessFloor> process_rows;
  for (const size_t mib : {size_t{1}, size_t{8}, size_t{64}}) {
    const std::string text = bench::make_text("typical", mib * kMiB);
    const std::string file = write_temporary(text);
    if (file.empty()) {
      std::printf("%zu MiB: could not write the document to /tmp\n", mib);
      continue;
    }
    double pipeline = 1e300;
    double io = 1e300;
    double deleting = 1e300;
    double replacing = 1e300;
    double check = 1e300;
    double filter = 1e300;
    double filter_checked = 1e300;
    for (int i = 0; i < kRuns; ++i) {  // taking turns, so that each meets the same machine
      pipeline = std::min(pipeline, traced_pipeline(text));
      check = std::min(check, code_check(text));
      io = std::min(io, read_and_write(file, text.size()));
      deleting = std::min(deleting, run_host(file, "delete"));
      replacing = std::min(replacing, run_host(file, "replace"));
      filter = std::min(filter, run_filter(file, false));
      filter_checked = std::min(filter_checked, run_filter(file, true));
    }
    unlink(file.c_str());
    const double floor = pipeline + io;
    process_rows.push_back(
        ProcessFloor{mib, floor, filter, filter_checked, deleting, replacing});
    const bool met = deleting >= 0 && replacing >= 0 && deleting <= 3 * floor &&
                     replacing <= 3 * floor;
    const double work = floor + check;
    std::printf("%4zu MiB %7.1f ms %7.1f ms %7.1f ms %9.1f ms %7.2f %9.1f ms %7.2f %4s %7.1f ms "
                "%7.2f %7.2f\n",
                mib, pipeline, io, floor, deleting, deleting / floor, replacing,
                replacing / floor, met ? "yes" : "NO", check, deleting / work, replacing / work);
  }
  print_process_floor(process_rows);
}

void check_with_culprits() {
  std::printf(
      "\nThe check on code where every line holds a nested block comment, kept whole; best of\n"
      "%d. Linear when time(8n) / time(n) stays near 8 (target: <= 12)\n\n",
      kRuns);
  std::printf("%-8s %10s %12s %16s\n", "size", "kept whole", "check", "time(8n)/time(n)");
  double before = -1;
  for (const size_t mib : {size_t{1}, size_t{8}}) {
    std::string text;
    while (text.size() < mib * kMiB) text += "    x = 1 /' a /' b '/ c '/ + y\n";
    std::vector<plugcc::Span> kept;
    plugcc::CutResult cut = plugcc::cut_comments_traced(text.data(), text.size(), kept);
    std::free(cut.text.PDATA);
    double best = 1e300;
    size_t whole = 0;
    for (int i = 0; i < kRuns; ++i) {
      std::vector<plugcc::Span> copy = kept;
      std::vector<language::KeptComment> comments;
      const double start = now_ms();
      language::keep_code_whole(text, copy, &comments,
                                language::comparing_threads());
      best = std::min(best, now_ms() - start);
      whole = comments.size();
    }
    std::printf("%4zu MiB %10zu %9.1f ms %16s\n", mib, whole, best,
                before > 0 ? std::to_string(best / before).substr(0, 4).c_str() : "");
    before = best;
  }
}

// Every removed stretch of `text` deleted in the stand-in's editor from the last to the
// first, each call formatted as the command formats it: ms for all of them.
double standin_deletions(const std::string& text, const std::vector<plugcc::Span>& kept) {
  standin::reset();
  standin::log_calls(false);
  Ihandle* editor = standin::create_editor(text);
  const long lines = IupGetInt(editor, "LINECOUNT");
  for (long line = 0; line < lines; line += 100) standin::add_marker(editor, line, 1);
  const double start = now_ms();
  IupSetAttribute(editor, "UNDOACTION", "BEGIN");
  plugcc::for_each_removed_backwards(kept, text.size(), [&](size_t pos, size_t n) {
    IupSetStrf(editor, "DELETERANGE", "%d,%d", static_cast<int>(pos), static_cast<int>(n));
  });
  IupSetAttribute(editor, "UNDOACTION", "END");
  const double ms = now_ms() - start;
  standin::reset();
  return ms;
}

void standin_deletion_growth() {
  std::printf(
      "\nThe stand-in deleting every removed stretch of typical code, last to first, with a\n"
      "marker on every 100th line; best of %d. Linear when the time per deletion stays flat\n"
      "(target: time(2n) / time(n) <= 2.5)\n\n",
      kRuns);
  std::printf("%-8s %10s %10s %14s %16s\n", "size", "deletions", "ms", "ns / deletion",
              "time(2n)/time(n)");
  double before = -1;
  bool linear = true;
  for (size_t mib = 1; mib <= 32; mib *= 2) {
    const std::string text = bench::make_text("typical", mib * kMiB);
    std::vector<plugcc::Span> kept;
    plugcc::CutResult cut = plugcc::cut_comments_traced(text.data(), text.size(), kept);
    std::free(cut.text.PDATA);
    size_t deletions = 0;
    plugcc::for_each_removed_backwards(kept, text.size(), [&](size_t, size_t) { ++deletions; });
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) best = std::min(best, standin_deletions(text, kept));
    const double growth = before > 0 ? best / before : 0;
    if (before > 0 && growth > 2.5) linear = false;
    std::printf("%4zu MiB %10zu %8.1f ms %14.0f %16s\n", mib, deletions, best,
                best * 1e6 / static_cast<double>(deletions),
                before > 0 ? std::to_string(growth).substr(0, 4).c_str() : "");
    before = best;
  }
  std::printf("linear growth: %s\n", linear ? "yes" : "NO");
}

}  // namespace

int main() {
  host_against_floor();
  check_with_culprits();
  standin_deletion_growth();
  return 0;
}
