#include "host_timing.h"

HostTiming time_headless_host(const std::string&) {
  return HostTiming{false, 0, "the headless host is not built yet"};
}
