#pragma once
// Many independent pieces of work on several threads, whose results are handed on one by
// one in the order of the pieces, as if they had been done one after the other.
#include <cstddef>
#include <functional>

namespace cutcomments {

// The cores this process may run on (its affinity mask), at least 1.
size_t usable_cores();

// Runs work(i, slot) for each i in [0, count) on up to `jobs` threads, the calling one
// among them (`slot`, below `jobs`, says which: no two pieces under way share one), and
// publish(i) for each i in increasing order once work(i) has returned: on whichever of the
// threads finds it due, never two at once, each seeing what the ones before it did. After
// each run of publish calls comes idle(), by the same thread (what was published can be
// flushed then). Work runs at most a bounded number of pieces ahead of what is published.
// Once stop() is true no piece starts; those under way finish and are published. Returns
// when every piece taken is published. `work` and `publish` must not throw.
void run_in_order(size_t count, size_t jobs, const std::function<void(size_t, size_t)>& work,
                  const std::function<void(size_t)>& publish, const std::function<bool()>& stop,
                  const std::function<void()>& idle);

}  // namespace cutcomments
