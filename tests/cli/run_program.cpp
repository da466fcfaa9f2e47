#include "run_program.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

std::string read_back(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

[[noreturn]] void exec_child(const std::vector<std::string>& args, const RunOptions& options,
                             std::FILE* in, std::FILE* out, std::FILE* err) {
  dup2(fileno(in), STDIN_FILENO);
  dup2(fileno(out), STDOUT_FILENO);
  if (err != nullptr) dup2(fileno(err), STDERR_FILENO);
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
  if (options.file_size_limit > 0) {
    const rlim_t limit = static_cast<rlim_t>(options.file_size_limit);
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
  }
  std::vector<char*> argv;
  std::string program = CUTCOMMENTS_PROGRAM;
  argv.push_back(program.data());
  std::vector<std::string> copies(args);
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

}  // namespace

RunResult run_cutcomments(const std::vector<std::string>& args, const RunOptions& options) {
  std::FILE* in = std::tmpfile();
  std::FILE* out = std::tmpfile();
  std::FILE* err = options.stderr_terminal ? nullptr : std::tmpfile();
  std::fwrite(options.input.data(), 1, options.input.size(), in);
  std::fflush(in);
  std::rewind(in);
  std::fflush(nullptr);
  RunResult result{-1, "", ""};
  int terminal = -1;
  const pid_t pid = options.stderr_terminal ? forkpty(&terminal, nullptr, nullptr, nullptr)
                                            : fork();
  if (pid == 0) exec_child(args, options, in, out, err);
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
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fclose(in);
  result.out = read_back(out);
  if (err != nullptr) result.err = read_back(err);
  return result;
}
