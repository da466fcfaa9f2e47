#pragma once
// Times the whole cut-comments command through the headless host, so that what the plug-in
// adds around the engine shows next to the engine's own figure.
#include <string>
#include <vector>

struct HostTiming {
  bool ran = false;
  double ms = 0;        // wall time of the whole run on the document, best of a few
  double bare_ms = -1;  // the same host started, loaded and shown its menu: no document
  std::string what;     // how it was timed, or why it was not
};

HostTiming time_headless_host(const std::string& document);

// Runs `program` with `arg`, its output and its messages thrown away and `env` ("NAME=value",
// or null) added to its environment: the wall time in ms from its start to its end, or -1
// where it did not run or failed. Started without copying this process (posix_spawn), so
// that what a large benchmark holds costs the child nothing.
double run_quietly(const char* program, const std::string& arg, const char* env = nullptr);
// The same with any number of arguments.
double run_quietly(const char* program, const std::vector<std::string>& args,
                   const char* env = nullptr);

// Writes `document` to a fresh temporary file; its path, or empty when that failed.
std::string write_temporary(const std::string& document);
