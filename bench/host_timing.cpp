/*
 * Measures the wall time of child processes. The timing entry point writes the document to a
 * temporary file, then alternates runs of the host on that file with runs that get only `--menu`,
 * keeping the lowest time of each kind. Helpers report failure as -1 or an empty path, which
 * becomes a result whose text gives the reason.
 */
#include "host_timing.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

double run_quietly(const char* program, const std::string& arg, const char* env) {
  return run_quietly(program, std::vector<std::string>(1, arg), env);
}

double run_quietly(const char* program, const std::vector<std::string>& args,
                   const char* env) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // This process's environment, with `env` in place of any setting of the same name.
  std::string own_env = env != nullptr ? env : "";
  // The name keeps its '=', so "A=1" gives "A=" and leaves "AB=2" alone. Without an '=', npos + 1
  // wraps to 0, the name is empty and nothing is filtered out.
  const std::string name = own_env.substr(0, own_env.find('=') + 1);
  std::vector<char*> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    if (name.empty() || std::string_view(*e).substr(0, name.size()) != name) {
      environment.push_back(*e);
    }
  }
  if (env != nullptr) environment.push_back(own_env.data());
  environment.push_back(nullptr);
  // argv needs writable strings and only borrows their pointers, so these copies must stay
  // unchanged until the spawn returns.
  std::vector<std::string> own_args = args;
  std::vector<char*> argv{const_cast<char*>(program)};
  for (std::string& a : own_args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned =
      posix_spawn(&child, program, &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // Death by a signal counts as failure too, as does any nonzero exit code.
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

std::string write_temporary(const std::string& document) {
  char path[] = "/tmp/plugcc_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  size_t done = 0;
  // write may accept only part of the data, so each pass resumes at `done`; an early stop leaves
  // it short, which the size check below catches.
  while (done < document.size()) {
    const ssize_t n = write(fd, document.data() + done, document.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (done != document.size()) {
    unlink(path);
    return {};
  }
  return path;
}

HostTiming time_headless_host(const std::string& document) {
#ifndef PLUGCC_PLUGIN_HOST
  (void)document;
  return HostTiming{false, 0, -1, "plugin-host is not part of this build"};
#else
  const char* host = PLUGCC_PLUGIN_HOST;
  if (access(host, X_OK) != 0) return HostTiming{false, 0, -1, std::string(host) + " not found"};
  const std::string file = write_temporary(document);
  if (file.empty()) return HostTiming{false, 0, -1, "could not write the document to /tmp"};
  HostTiming timing{false, 0, -1, ""};
  for (int i = 0; i < 3; ++i) {  // best of three: the first also warms the page cache
    const double ms = run_quietly(host, file);
    if (ms < 0) {
      unlink(file.c_str());
      return HostTiming{false, 0, -1, "plugin-host failed on the document"};
    }
    // `ms` starts at 0, so `ran` marks the first run: 12, 9, 10 leaves 12, 9, 9.
    if (!timing.ran || ms < timing.ms) timing.ms = ms;
    timing.ran = true;
    const double bare = run_quietly(host, "--menu");
    // A failed bare run is skipped without voiding the document's timing; if all fail, `bare_ms`
    // stays -1.
    if (bare >= 0 && (timing.bare_ms < 0 || bare < timing.bare_ms)) timing.bare_ms = bare;
  }
  unlink(file.c_str());
  timing.what = "plugin-host FILE > /dev/null, best of 3";
  return timing;
#endif
}
