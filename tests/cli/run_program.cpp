/*
 * Starts the program in a forked child with its standard streams redirected, then gathers its
 * output and exit status in one of two ways. run_cutcomments backs the streams with temporary
 * files and blocks until the child exits; Child uses pipes, so that a test can write, signal and
 * wait between steps under poll() deadlines. Both call prepare_child before the fork and
 * exec_child after it, so user lookup and copying happen in the parent, once per test process. In
 * Child, a pid_ above 0 means a process not yet reaped and a descriptor of -1 means closed; its
 * methods rely on both marks.
 */
#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

std::string read_back(std::FILE* file) {
  std::string text;
  // The child wrote through the same open file, so the shared offset stands at the end of its
  // output until this rewind.
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// A copy of the program (and of the leak checker's suppressions, when the sanitizer build
// names one) in a folder anyone may read: the build tree may sit where `nobody` cannot go.
struct SharedCopy {
  std::string folder;
  std::string program;
  std::string lsan_options;  // LSAN_OPTIONS pointing at the copied suppressions
};

const SharedCopy& shared_copy() {
  static const SharedCopy copy = [] {
    namespace fs = std::filesystem;
    SharedCopy c;
    std::string folder = (fs::temp_directory_path() / "cutcomments-program-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) return c;
    // mkdtemp makes the folder with mode 0700, which would shut out the user the child drops to.
    chmod(folder.c_str(), 0755);
    c.folder = folder;
    c.program = folder + "/cutcomments";
    fs::copy_file(CUTCOMMENTS_PROGRAM, c.program);
    chmod(c.program.c_str(), 0755);
    if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
      c.lsan_options = lsan;
      const size_t at = c.lsan_options.find("suppressions=");
      if (at != std::string::npos) {
        // 13 is the length of "suppressions=". For "suppressions=/a/b:x=1" the path is bytes 13 to
        // 17; without a colon find gives npos, and min turns that into the end of the string.
        const size_t begin = at + 13;
        const size_t end = std::min(c.lsan_options.find(':', begin), c.lsan_options.size());
        const std::string copied = folder + "/lsan.supp";
        fs::copy_file(c.lsan_options.substr(begin, end - begin), copied);
        chmod(copied.c_str(), 0644);
        c.lsan_options.replace(begin, end - begin, copied);
      }
    }
    // The atexit handler can capture nothing, so the path is a static. It is built before the
    // handler is registered, so it is destroyed only after the handler has run.
    static const std::string to_remove = folder;
    std::atexit([] { fs::remove_all(to_remove); });
    return c;
  }();
  return copy;
}

bool dropping_privileges(const RunOptions& options) {
  return options.unprivileged && geteuid() == 0;
}

// Between fork and exec: only what a forked child of a threaded test may do, with
// everything it needs prepared before the fork.
[[noreturn]] void exec_child(const std::vector<std::string>& args, const RunOptions& options,
                             int in, int out, int err, uid_t uid, gid_t gid) {
  // dup2 leaves close-on-exec off on the new descriptor, so these three survive execv while the
  // pipe ends they came from do not.
  dup2(in, STDIN_FILENO);
  dup2(out, STDOUT_FILENO);
  // A negative `err` means forkpty has already put the pseudo-terminal on standard error, and it
  // stays there.
  if (err >= 0) dup2(err, STDERR_FILENO);
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
  if (options.file_size_limit > 0) {
    const rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    // An ignored signal stays ignored across execv, as the limit itself stays in force.
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  }
  std::string program = CUTCOMMENTS_PROGRAM;
  if (dropping_privileges(options)) {
    const SharedCopy& copy = shared_copy();
    program = copy.program;
    if (!copy.lsan_options.empty()) setenv("LSAN_OPTIONS", copy.lsan_options.c_str(), 1);
    // Groups go first and the user id last: once the user id is dropped, the process may no longer
    // change its groups. Setting real, effective and saved ids together leaves none to switch back
    // to.
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
      _exit(125);
    }
  }
  std::vector<char*> argv;
  argv.push_back(program.data());
  // execv wants writable strings, so the arguments are copied. `copies` must not change once its
  // pointers are in argv.
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// The ids to drop to, and the shared copy made, before any fork.
void prepare_child(const RunOptions& options, uid_t& uid, gid_t& gid) {
  uid = getuid();
  gid = getgid();
  if (!dropping_privileges(options)) return;
  unprivileged_user(uid, gid);
  shared_copy();
}

}  // namespace

RunResult run_cutcomments(const std::vector<std::string>& args, const RunOptions& options) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = options.stderr_terminal ? nullptr : std::tmpfile();
  std::fwrite(options.input.data(), 1, options.input.size(), in);
  std::fflush(in);
  std::rewind(in);
  // Flushes every open stream, so that the child's copy of the test's memory holds no pending
  // output.
  std::fflush(nullptr);
  RunResult result{-1, "", ""};
  uid_t uid;
  gid_t gid;
  prepare_child(options, uid, gid);
  int terminal = -1;
  // forkpty puts the pseudo-terminal on all three standard streams of the child; exec_child then
  // moves input and output to the files.
  const pid_t pid = options.stderr_terminal ? forkpty(&terminal, nullptr, nullptr, nullptr)
                                            : fork();
  if (pid == 0) {
    exec_child(args, options, fileno(in), fileno(out), err != nullptr ? fileno(err) : -1, uid,
               gid);
  }
  if (pid < 0) {  // no process (or no pseudo-terminal) to be had: status -1
    std::fclose(in);
    std::fclose(out);
    if (err != nullptr) std::fclose(err);
    return result;
  }
  if (terminal >= 0) {  // read until the child's side closes, or the pty would fill up
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;  // EIO: the child is gone
      result.err.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Exit status 3 gives 3; death by SIGKILL, signal 9, gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fclose(in);
  result.out = read_back(out);
  if (err != nullptr) result.err = read_back(err);
  return result;
}

bool unprivileged_user(uid_t& uid, gid_t& gid) {
  // These stand as the answer for an ordinary user, and also when root gets false.
  uid = getuid();
  gid = getgid();
  if (geteuid() != 0) return true;
  const passwd* user = getpwnam("nobody");
  if (user == nullptr) return false;
  uid = user->pw_uid;
  gid = user->pw_gid;
  return true;
}

Child::Child(const std::vector<std::string>& args, const RunOptions& options) {
  int in[2];
  int out[2];
  int err[2] = {-1, -1};
  // Close-on-exec matters for the test's own ends: a child that inherited the writing end of its
  // input would not see that input end. A failure here leaves pid_ at -1, so started() is false.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
  if (!options.stderr_terminal && pipe2(err, O_CLOEXEC) != 0) return;
  uid_t uid;
  gid_t gid;
  prepare_child(options, uid, gid);
  std::fflush(nullptr);
  int terminal = -1;
  pid_ = options.stderr_terminal ? forkpty(&terminal, nullptr, nullptr, nullptr) : fork();
  if (pid_ == 0) exec_child(args, options, in[0], out[1], err[1], uid, gid);
  // The parent lets go of the child's ends; while it held the writing ends, reading the output
  // would not come to an end.
  close(in[0]);
  close(out[1]);
  if (err[1] >= 0) close(err[1]);
  in_fd_ = in[1];
  out_fd_ = out[0];
  err_fd_ = options.stderr_terminal ? terminal : err[0];
}

Child::~Child() {
  // Only a child not yet reaped is killed. The check also keeps kill() from getting -1, which
  // would address every process the test may signal. SIGKILL ends a child that stop() left
  // stopped, too.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (const int fd : {in_fd_, out_fd_, err_fd_}) {
    if (fd >= 0) close(fd);
  }
}

void Child::send(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

bool Child::stop() {
  if (pid_ <= 0) return false;
  kill(pid_, SIGSTOP);
  int status = 0;
  pid_t got;
  // WUNTRACED makes waitpid report a stop as well as an end; a call broken off by a signal is
  // repeated.
  while ((got = waitpid(pid_, &status, WUNTRACED)) < 0 && errno == EINTR) {
  }
  if (got == pid_ && WIFSTOPPED(status)) return true;
  // waitpid gives an exit status out only once, so it is kept here for finish().
  if (got == pid_) ended_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  pid_ = -1;  // reaped: its number may be another process's now
  return false;
}

void Child::write_input(const std::string& text) const {
  // A pipe may take only part of the text, so each write goes on where the last one ended.
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(in_fd_, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void Child::close_input() {
  if (in_fd_ >= 0) close(in_fd_);
  // The mark makes a second call harmless: finish() closes the input again, and so would the
  // destructor.
  in_fd_ = -1;
}

// One read into `held`; at the end (or EIO: a pseudo-terminal whose child is gone) the
// descriptor is closed and set to -1.
bool Child::read_some(int& fd, std::string& held) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  // Nothing was read but the descriptor is still open, so callers simply poll again.
  if (n < 0 && errno == EINTR) return true;
  if (n <= 0) {
    close(fd);
    fd = -1;
    return false;
  }
  held.append(buffer, static_cast<size_t>(n));
  return true;
}

namespace {

// Milliseconds left until `deadline`, for poll(): 0 once it passed.
int left_until(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // The clamp matters: a negative timeout would make poll() wait without limit.
  return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace

bool Child::wait_for(int& fd, std::string& held, const std::string& text,
                     std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The search covers everything read so far, so text split over two reads is found, and text that
  // came with an earlier wait is found without reading.
  while (held.find(text) == std::string::npos) {
    if (fd < 0) return false;
    pollfd readable{fd, POLLIN, 0};
    const int ready = poll(&readable, 1, left_until(deadline));
    if (ready == 0) return false;
    // An interrupted poll() gives -1 and falls through to another round, with the time left worked
    // out afresh.
    if (ready > 0 && !read_some(fd, held)) return held.find(text) != std::string::npos;
  }
  return true;
}

RunResult Child::finish(std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A child that reads its input to the end would otherwise go on waiting for more.
  close_input();
  bool in_time = true;
  while (in_time && (out_fd_ >= 0 || err_fd_ >= 0)) {
    // Both are watched together, so that the child cannot block on one full pipe while the other
    // is being read. poll() skips an entry of -1 and sets its revents to 0.
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    const int ready = poll(fds, 2, left_until(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    in_time = ready > 0;
    // Any event counts, not just POLLIN: a hang-up without data must reach read_some too, which
    // then closes the descriptor.
    if (fds[0].revents != 0) read_some(out_fd_, out_);
    if (fds[1].revents != 0) read_some(err_fd_, err_);
  }
  // ended_ is the status if stop() has already reaped the child; pid_ is -1 then and the loop
  // below is skipped.
  RunResult result{ended_, out_, err_};
  while (in_time && pid_ > 0) {
    int status = 0;
    // WNOHANG keeps the deadline in force even for a child that closed its output but goes on
    // running.
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      pid_ = -1;
    } else if (got < 0 && errno != EINTR) {
      break;
    } else if (left_until(deadline) == 0) {
      in_time = false;
    } else {
      usleep(1000);  // its output is closed: it is about to end
    }
  }
  if (!in_time) result.status = kTimedOut;  // the destructor kills it
  return result;
}
