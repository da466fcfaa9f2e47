#include "run_on_threads.h"

#include <system_error>
#include <thread>
#include <vector>

namespace cutcomments {

void run_on_threads(size_t threads, const std::function<void()>& work) {
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // fewer threads: the work is shared by those there are
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
}

}  // namespace cutcomments
