// The walk per kernel, on one thread as run under `taskset -c 0` (then no text is cut into
// pieces): the pipeline and the four exported calls a host's other plug-in makes, in GB/s,
// against an in-cache memcpy of the same bytes timed in the same run and against the walk's
// own floor, its two passes stripped to their bare blocks (engine_testing.h); on `typical` each
// of the four calls alone. Best of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugins/plug_cut_comments/engine/engine.h"
#include "plugins/plug_cut_comments/engine/engine_testing.h"
#include "four_calls.h"
#include "shapes.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;

// Seconds of the best of runs of `fn` repeated for at least 0.2 s each, per call.
template <class Fn>
double best_seconds(Fn fn) {
  using Clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    int calls = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
      fn();
      ++calls;
      elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < 0.2);
    best = std::min(best, elapsed / calls);
  }
  return best;
}

double gb_per_s(size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e9; }

double pipeline(const std::string& text) {
  return best_seconds([&] {
    plugcc::CutResult r = plugcc::cut_comments(text.data(), text.size());
    std::free(r.text.PDATA);
  });
}

double four_calls(const std::string& text) {
  return best_seconds([&] {
    volatile char first = bench::four_calls(text);
    (void)first;
  });
}

// Each of the four calls alone, in ms: map, block pass, map of its result, line pass.
void print_phases(const std::string& text) {
  FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
  TBYTESTRING middle = DELETEMULTILINECOMMENTSPROC(text.c_str());
  const std::string mid(middle.PDATA == nullptr ? "" : middle.PDATA);
  std::free(middle.PDATA);
  const double map1 = best_seconds([&] { FILLVALUESQUOTESPOSITIONSPROC(text.c_str()); });
  const double block = best_seconds([&] {
    TBYTESTRING r = DELETEMULTILINECOMMENTSPROC(text.c_str());
    std::free(r.PDATA);
  });
  const double map2 = best_seconds([&] { FILLVALUESQUOTESPOSITIONSPROC(mid.c_str()); });
  const double line = best_seconds([&] {
    TBYTESTRING r = DELETESINGLELINECOMMENTSPROC(mid.c_str());
    std::free(r.PDATA);
  });
  std::printf("    phases ms: map %.3f, block pass %.3f, map %.3f, line pass %.3f\n", map1 * 1e3,
              block * 1e3, map2 * 1e3, line * 1e3);
}

// The walk's floor with the kernel chosen, in seconds.
double bare(const std::string& text) {
  auto middle = std::make_unique<char[]>(text.size());
  auto out = std::make_unique<char[]>(text.size());
  std::memset(middle.get(), 1, text.size());
  std::memset(out.get(), 1, text.size());
  return best_seconds([&] {
    volatile uint64_t sum = plugcc::bare_passes(
        reinterpret_cast<const unsigned char*>(text.data()), text.size(), middle.get(), out.get());
    (void)sum;
  });
}

double warm_memcpy(const std::string& text) {
  auto to = std::make_unique<char[]>(text.size());
  std::memset(to.get(), 1, text.size());
  return best_seconds([&] {
    std::memcpy(to.get(), text.data(), text.size());
    asm volatile("" : : "r"(to.get()) : "memory");
  });
}

}  // namespace

// Arguments, each optional: a kernel's name, a shape and a size in MiB, to run only those (for a profiler).
int main(int argc, char** argv) {
  const std::string only_kernel = argc > 1 ? argv[1] : "";
  const std::string only_shape = argc > 2 ? argv[2] : "";
  const size_t only_mib = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;
  __builtin_cpu_init();
  std::printf("Processor: avx512bw %d, avx512vbmi2 %d, avx2 %d, sse4.2 %d, pclmul %d; "
              "walk threads %zu\n",
              __builtin_cpu_supports("avx512bw") != 0, __builtin_cpu_supports("avx512vbmi2") != 0,
              __builtin_cpu_supports("avx2") != 0, __builtin_cpu_supports("sse4.2") != 0,
              __builtin_cpu_supports("pclmul") != 0, plugcc::walk_threads());
  const std::string own = plugcc::walk_kernel_name();
  std::printf("Kernel chosen at load: %s\n\n", own.c_str());
  std::printf("%-8s %-9s %4s %10s %10s %10s %11s\n", "kernel", "shape", "MiB", "pipe GB/s",
              "four GB/s", "bare GB/s", "memcpy GB/s");
  struct Size {
    const char* shape;
    size_t mib;
  };
  std::vector<Size> sizes;
  for (std::string_view shape : bench::kShapes) sizes.push_back(Size{shape.data(), 1});
  sizes.push_back(Size{"typical", 64});
  for (const plugcc::KernelName& k : plugcc::walk_kernels()) {
    if (!only_kernel.empty() && only_kernel != k.name) continue;
    if (!plugcc::choose_kernel(k.name)) {
      std::printf("%-8s not run: this processor lacks what it needs\n", k.name);
      continue;
    }
    for (const Size& s : sizes) {
      if (!only_shape.empty() && only_shape != s.shape) continue;
      if (only_mib != 0 && only_mib != s.mib) continue;
      const std::string text = bench::make_text(s.shape, s.mib * kMiB);
      const double pipe = pipeline(text);
      const double four = four_calls(text);
      const double floor = bare(text);
      const double copy = warm_memcpy(text);
      std::printf("%-8s %-9s %4zu %10.2f %10.2f %10.2f %11.2f\n", k.name, s.shape, s.mib,
                  gb_per_s(text.size(), pipe), gb_per_s(text.size(), four),
                  gb_per_s(text.size(), floor), gb_per_s(text.size(), copy));
      if (s.shape == std::string_view("typical")) print_phases(text);
      std::fflush(stdout);
    }
  }
  plugcc::choose_kernel(own);
  return 0;
}
