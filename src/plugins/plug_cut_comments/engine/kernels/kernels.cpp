/*
 * Picks one of four kernels and publishes it through a single atomic pointer that all threads
 * share. The first walk_kernel() call fills the pointer if choose_kernel() has not already done
 * so. A later choose_kernel() replaces it for subsequent calls.
 */
#include "kernels.h"

#include <atomic>
#include <cstdlib>

#include "plugins/plug_cut_comments/engine/engine_testing.h"

namespace plugcc {
namespace scalar {
extern const Kernel kernel;
}
namespace sse4 {
extern const Kernel kernel;
}
namespace avx2 {
extern const Kernel kernel;
}
namespace avx512 {
extern const Kernel kernel;
}

namespace {

// The fastest first.
const Kernel* const kByPreference[] = {&avx512::kernel, &avx2::kernel, &sse4::kernel,
                                       &scalar::kernel};

// Null means either an unknown name or a kernel this processor cannot run.
const Kernel* named(std::string_view name) {
  for (const Kernel* k : kByPreference) {
    if (name == k->name) return k->available() ? k : nullptr;
  }
  return nullptr;
}

// Made once, when first asked for: a forced kernel that is unknown or that this processor
// cannot run is no choice, and the check's stands.
const Kernel* chosen_at_start() {
  if (const char* forced = std::getenv("PLUGCC_KERNEL")) {
    if (const Kernel* k = named(forced)) return k;
  }
  for (const Kernel* k : kByPreference) {
    if (k->available()) return k;
  }
  return &scalar::kernel;
}

// Null until the first choice; nothing sets it back to null.
std::atomic<const Kernel*> chosen{nullptr};

}  // namespace

const Kernel& walk_kernel() {
  const Kernel* k = chosen.load(std::memory_order_acquire);
  if (k == nullptr) {
    k = chosen_at_start();
    const Kernel* none = nullptr;
    // On failure `none` receives the pointer already stored, so racing threads agree and a
    // concurrent choose_kernel() is not overwritten. A weak exchange could fail spuriously,
    // leaving `none` null to be dereferenced below.
    if (!chosen.compare_exchange_strong(none, k, std::memory_order_acq_rel)) k = none;
  }
  return *k;
}

std::vector<const Kernel*> all_kernels() {
  return {&scalar::kernel, &sse4::kernel, &avx2::kernel, &avx512::kernel};
}

std::vector<KernelName> walk_kernels() {
  std::vector<KernelName> names;
  for (const Kernel* k : all_kernels()) names.push_back(KernelName{k->name, k->available()});
  return names;
}

const char* walk_kernel_name() { return walk_kernel().name; }

bool choose_kernel(std::string_view name) {
  const Kernel* k = named(name);
  // A refused name leaves the current choice untouched.
  if (k == nullptr) return false;
  chosen.store(k, std::memory_order_release);
  return true;
}

}  // namespace plugcc
