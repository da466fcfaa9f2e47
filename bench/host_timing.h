#pragma once
// Times the whole cut-comments command through the headless host, so that what the plug-in
// adds around the engine shows next to the engine's own figure.
#include <string>

struct HostTiming {
  bool ran = false;
  double ms = 0;     // wall time of the command, best of a few runs
  std::string what;  // how it was timed, or why it was not
};

HostTiming time_headless_host(const std::string& document);
