#include "host_timing.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Runs the host with `arg` (a file, or an option) and its output thrown away; the wall time
// in ms, or -1.
double run_host_once(const char* host, const std::string& arg) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execl(host, host, arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

std::string write_temporary(const std::string& document) {
  char path[] = "/tmp/plugcc_bench_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  size_t done = 0;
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
    const double ms = run_host_once(host, file);
    if (ms < 0) {
      unlink(file.c_str());
      return HostTiming{false, 0, -1, "plugin-host failed on the document"};
    }
    if (!timing.ran || ms < timing.ms) timing.ms = ms;
    timing.ran = true;
    const double bare = run_host_once(host, "--menu");
    if (bare >= 0 && (timing.bare_ms < 0 || bare < timing.bare_ms)) timing.bare_ms = bare;
  }
  unlink(file.c_str());
  timing.what = "plugin-host FILE > /dev/null, best of 3";
  return timing;
#endif
}
