// The command-line filter as a user runs it, against `cat` timed in the same run: one
// 64 MiB program to a file (with and without verification, and as --diff; also in UTF-16),
// peak memory against the file's size, and files per second over a tree of many small files for 1, 2,
// 4 and 8 jobs. Every figure is the best of several runs of a child process.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "plugins/plug_cut_comments/engine/engine.h"
#include "shapes.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMiB = size_t{1} << 20;
constexpr int kRuns = 5;

struct Run {
  bool ok = false;
  double seconds = 0;
  long peak_kib = 0;  // the child's peak resident set
  int status = -1;
};

// `argv` run once with standard output to `out` (made anew) and standard error dropped.
Run run_once(const std::vector<std::string>& argv, const std::string& out) {
  Run run;
  // Every run writes a new file, as the first one does: cutting short the output of the
  // run before (tens of megabytes the kernel has yet to write out) costs more than a copy
  // of it, and would be timed for every run but the floor's best.
  ::unlink(out.c_str());
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (fd < 0 || null < 0) _exit(127);
    dup2(fd, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return run;
  run.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_kib = usage.ru_maxrss;
  run.status = WEXITSTATUS(status);
  run.ok = run.status != 127;
  return run;
}

// The fastest of `runs` runs and the highest peak; not ok when a run failed to start or
// ended with a status outside `accepted`.
Run best_of(const std::vector<std::string>& argv, const std::string& out, int runs,
            std::vector<int> accepted = {0}) {
  Run best;
  for (int i = 0; i < runs; ++i) {
    const Run r = run_once(argv, out);
    bool fine = r.ok;
    fine = fine && std::find(accepted.begin(), accepted.end(), r.status) != accepted.end();
    if (!fine) {
      best.ok = false;
      best.status = r.status;
      return best;
    }
    if (!best.ok || r.seconds < best.seconds) best.seconds = r.seconds;
    best.peak_kib = std::max(best.peak_kib, r.peak_kib);
    best.ok = true;
    best.status = r.status;
  }
  return best;
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  return static_cast<bool>(out);
}

// Whether the program's --help names `option`: a figure is measured only where it exists.
bool offers(const std::string& program, const std::string& option, const fs::path& scratch) {
  const Run r = run_once({program, "--help"}, (scratch / "help.txt").string());
  std::ifstream in(scratch / "help.txt");
  const std::string help((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return r.ok && r.status == 0 && help.find(option) != std::string::npos;
}


size_t env_size(const char* name, size_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : fallback;
}

void print_row(const char* what, const Run& r, double floor_seconds, size_t file_size) {
  if (!r.ok) {
    std::printf("  %-34s failed (status %d)\n", what, r.status);
    return;
  }
  std::printf("  %-34s %8.1f ms %6.2fx cat   peak %7.1f MiB = %.2fx the file\n", what,
              r.seconds * 1e3, r.seconds / floor_seconds, static_cast<double>(r.peak_kib) / 1024,
              static_cast<double>(r.peak_kib) * 1024 / static_cast<double>(file_size));
}

// The generated text is cut at a byte count, which may fall inside a block comment: the
// verifier rightly refuses such a file, so the program ends before the last opening marker
// that follows the last closing one (one in a literal only makes the cut a line earlier).
std::string whole_program(std::string text) {
  const size_t open = text.rfind("/'");
  const size_t close = text.rfind("'/");
  if (open != std::string::npos && (close == std::string::npos || open > close)) {
    text.resize(open);
  }
  const size_t last_feed = text.rfind('\n');
  text.resize(last_feed == std::string::npos ? 0 : last_feed + 1);
  return text;
}

void single_file(const std::string& program, const fs::path& scratch, size_t mib) {
  const fs::path file = scratch / "program.bas";
  const fs::path wide_file = scratch / "program-utf16.bas";
  const std::string out = (scratch / "out.bas").string();
  size_t size;
  size_t wide_size;
  {
    // Released before any child starts: a child's peak counts what it shared of this
    // process before its exec.
    const std::string text = whole_program(bench::make_text("typical", mib * kMiB));
    size = text.size();
    if (!write_file(file, text)) size = 0;
    // The same text in UTF-16LE after its mark, each byte one unit (as Latin-1 reads it).
    std::string wide = "\xFF\xFE";
    wide.reserve(2 + 2 * text.size());
    for (const char c : text) wide += {c, '\0'};
    wide_size = wide.size();
    if (!write_file(wide_file, wide)) wide_size = 0;
  }
  if (size == 0) {
    std::printf("could not write %s\n", file.c_str());
    return;
  }
  std::printf("One %zu MiB program ('typical' shape) to a file, best of %d:\n", mib, kRuns);
  const Run cat = best_of({"cat", file.string()}, out, kRuns);
  if (!cat.ok) {
    std::printf("  cat failed\n");
    return;
  }
  print_row("cat FILE > OUT", cat, cat.seconds, size);
  // cat copies file to file inside the kernel; a pipe makes it copy through user space, as
  // any filter that reads and writes must: a second floor, for reference only.
  const Run piped = best_of({"sh", "-c", "cat \"$0\" | cat", file.string()}, out, kRuns);
  print_row("cat FILE | cat > OUT (2nd floor)", piped, cat.seconds, size);
  const bool verifies = offers(program, "--no-verify", scratch);
  const Run plain = best_of({program, file.string()}, out, kRuns, {0, 2});
  print_row(verifies ? "cutcomments FILE > OUT (verified)" : "cutcomments FILE > OUT", plain,
            cat.seconds, size);
  if (plain.ok && plain.status != 0) std::printf("  (the verifier refused the text: status 2)\n");
  Run unverified;
  if (verifies) {
    unverified = best_of({program, "--no-verify", file.string()}, out, kRuns);
    print_row("cutcomments --no-verify FILE > OUT", unverified, cat.seconds, size);
  } else {
    std::printf("  (this cutcomments does not verify: no --no-verify figure)\n");
    unverified = plain;
  }
  const Run diff = best_of({program, "--diff", file.string()}, out, kRuns, {0, 1, 2});
  print_row("cutcomments --diff FILE > OUT", diff, cat.seconds, size);
  if (diff.ok && plain.ok) {
    std::printf("  --diff against the plain run: %.2fx the time, %.2fx the peak memory\n",
                diff.seconds / plain.seconds,
                static_cast<double>(diff.peak_kib) / static_cast<double>(plain.peak_kib));
  }
  if (wide_size != 0) {
    const Run wide_cat = best_of({"cat", wide_file.string()}, out, kRuns);
    print_row("cat FILE-UTF16 > OUT", wide_cat, wide_cat.seconds, wide_size);
    const Run wide = best_of({program, wide_file.string()}, out, kRuns, {0, 2});
    print_row("cutcomments FILE-UTF16 > OUT", wide, wide_cat.seconds, wide_size);
    if (wide.ok && plain.ok) {
      std::printf("  UTF-16 against the same text in UTF-8: %.2fx the time\n",
                  wide.seconds / plain.seconds);
    }
  }
  if (unverified.ok && plain.ok) {
    std::printf("  bounds: without verification %.2fx cat (target 2), with it %.2fx (target 4),"
                " peak %.2fx the file (target 1.6)\n",
                unverified.seconds / cat.seconds, plain.seconds / cat.seconds,
                static_cast<double>(unverified.peak_kib) * 1024 / static_cast<double>(size));
    if (piped.ok) {
      std::printf("  against the 2nd floor (cat | cat): without verification %.2fx, with it %.2fx\n",
                  unverified.seconds / piped.seconds, plain.seconds / piped.seconds);
    }
  }
}

// `count` small programs in folders of 500, each up to 500 bytes to 4 KiB, cut from one
// generated text at line starts and ended as whole_program() ends them.
bool make_tree(const fs::path& root, size_t count) {
  const std::string text = bench::make_text("typical", 4 * kMiB);
  size_t offset = 0;
  for (size_t i = 0; i < count; ++i) {
    const fs::path folder = root / ("d" + std::to_string(i / 500));
    if (i % 500 == 0) fs::create_directories(folder);
    const size_t size = 500 + (i * 7919) % 3596;
    if (offset + size > text.size()) offset = 0;
    const std::string program = whole_program(text.substr(offset, size));
    if (!write_file(folder / ("f" + std::to_string(i) + ".bas"), program)) return false;
    offset = text.find('\n', offset + size);
    offset = offset == std::string::npos ? 0 : offset + 1;
  }
  return true;
}

void many_files(const std::string& program, const fs::path& scratch, size_t count) {
  const size_t cores = plugcc::usable_cores();
  std::printf("\n--check -r over %zu files (%zu cores usable by this process, %ld online):\n",
              count, cores, sysconf(_SC_NPROCESSORS_ONLN));
  if (!offers(program, "--jobs", scratch)) {
    std::printf("  (this cutcomments has no --jobs)\n");
    return;
  }
  const fs::path tree = scratch / "tree";
  if (!make_tree(tree, count)) {
    std::printf("  could not write the tree\n");
    return;
  }
  const std::string out = (scratch / "check.txt").string();
  double one_job = 0;
  for (const int jobs : {1, 2, 4, 8}) {
    const Run r = best_of({program, "--check", "-r", "-j", std::to_string(jobs), tree.string()},
                          out, 3, {0, 1, 2});
    if (!r.ok) {
      std::printf("  -j %d failed (status %d)\n", jobs, r.status);
      continue;
    }
    if (jobs == 1) one_job = r.seconds;
    std::printf("  -j %d  %9.0f files/s  %5.2fx -j 1\n", jobs,
                static_cast<double>(count) / r.seconds, one_job / r.seconds);
  }
}

}  // namespace

int main() {
  const std::string program = CUTCOMMENTS_PROGRAM;
  char name[] = "/tmp/cutcomments_bench_XXXXXX";
  if (mkdtemp(name) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path scratch = name;
  // CLI_BENCH_MIB and CLI_BENCH_FILES change the sizes; 0 leaves that part out.
  if (const size_t mib = env_size("CLI_BENCH_MIB", 64)) single_file(program, scratch, mib);
  if (const size_t files = env_size("CLI_BENCH_FILES", 50000)) many_files(program, scratch, files);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
