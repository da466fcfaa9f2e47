#pragma once
// Runs the built cutcomments as a user would, with what it prints caught.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct RunOptions {
  std::string input;            // standard input
  std::string folder;           // working folder; empty: the test's own
  long file_size_limit = 0;     // RLIMIT_FSIZE in bytes, 0: none (makes writes fail, even as root)
  bool stderr_terminal = false; // standard error on a pseudo-terminal
  // Run as an unprivileged user: when the tests run as root, the child drops to `nobody`
  // (see unprivileged_user), so that permissions bind it as they bind a user.
  bool unprivileged = false;
};

struct RunResult {
  // The exit status; 128 + the signal when killed; -1 when it could not start; kTimedOut
  // when it did not end in the time a test gave it (it is killed then).
  int status;
  std::string out;
  std::string err;
};

constexpr int kTimedOut = -2;

RunResult run_cutcomments(const std::vector<std::string>& args, const RunOptions& options = {});

// The user an unprivileged child runs as: `nobody` when the tests run as root, else the
// tests' own user. False when root finds no such user.
bool unprivileged_user(uid_t& uid, gid_t& gid);

// cutcomments running while the test acts on it: its standard output and error are pipes
// (standard error a pseudo-terminal with `stderr_terminal`), its standard input a pipe the
// test holds open until close_input. Killed and reaped if the test ends first. Every wait
// is bounded, so that a child that hangs fails its test instead of hanging it.
class Child {
 public:
  explicit Child(const std::vector<std::string>& args, const RunOptions& options = {});
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Standard output's end, to poll: it hangs up when the child is gone (-1 once read out).
  int output() const { return out_fd_; }
  void send(int signal) const;
  // Sends SIGSTOP and waits until every thread of the child has stopped, so that nothing it
  // does lands after this returns; false when it had ended instead (finish() then says how).
  bool stop();
  void write_input(const std::string& text) const;
  void close_input();
  // Reads until standard output (or error) holds `text`; false when it ended without, or
  // did not print it within `limit`.
  bool wait_for_out(const std::string& text, std::chrono::milliseconds limit = kPatience) {
    return wait_for(out_fd_, out_, text, limit);
  }
  bool wait_for_err(const std::string& text, std::chrono::milliseconds limit = kPatience) {
    return wait_for(err_fd_, err_, text, limit);
  }
  // Reads both to their end and waits for the exit; status kTimedOut (and the child
  // killed) when that takes longer than `limit`.
  RunResult finish(std::chrono::milliseconds limit = kPatience);

 private:
  static constexpr std::chrono::milliseconds kPatience{120'000};
  bool wait_for(int& fd, std::string& held, const std::string& text,
                std::chrono::milliseconds limit);
  bool read_some(int& fd, std::string& held);

  pid_t pid_ = -1;
  int ended_ = -1;  // the status of a child stop() found ended, as RunResult::status
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
};
