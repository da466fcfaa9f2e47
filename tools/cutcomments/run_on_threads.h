#pragma once
// One piece of work done by several threads at once, for a single long text.
#include <cstddef>
#include <functional>

namespace cutcomments {

// Runs `work` on up to `threads` threads at once, the caller's among them (on fewer when the
// system gives no more), and returns once every one has finished it.
void run_on_threads(size_t threads, const std::function<void()>& work);

}  // namespace cutcomments
