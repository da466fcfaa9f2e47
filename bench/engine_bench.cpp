// Throughput of the comment-stripping engine against memcpy of the same bytes, on generated
// texts of several shapes and sizes, with the peak memory of one pipeline run. Prints the
// Google Benchmark figures, then a table of ratios that `make bench` shows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "four_calls.h"
#include "heap_counter.h"
#include "host_timing.h"
#include "plugins/plug_cut_comments/engine/engine.h"
#include "plugins/plug_cut_comments/engine/engine_testing.h"
#include "plugins/plug_cut_comments/exported_procedures.h"
#include "shapes.h"

namespace {

constexpr size_t kMiB = size_t{1} << 20;
// MiB. 8 and 32 sit in the last-level cache or near it, 64 and 256 do not: the two scaling
// ratios, time(64)/time(8) and time(256)/time(32), show what leaving the cache costs.
constexpr size_t kSizes[] = {1, 8, 32, 64, 256};
constexpr size_t kExportedAt = 64;  // MiB: the exported procedures are timed at this size
constexpr double kMinTime = 0.25;   // seconds per figure: the run stays short
constexpr int kRepetitions = 3;

// The texts of one shape at a time: generated when first asked for, dropped when the
// benchmarks move on to the next shape, so the run never holds every text at once.
class Texts {
 public:
  const std::string& input(std::string_view shape, size_t mib) {
    select(shape);
    auto& text = inputs_[mib];
    if (text.empty()) text = bench::make_text(shape, mib * kMiB);
    return text;
  }
  // The block pass's result of input(): what the line pass is given in the pipeline.
  const std::string& middle(std::string_view shape, size_t mib) {
    const std::string& text = input(shape, mib);
    auto& mid = middles_[mib];
    if (mid.empty()) {
      FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
      TBYTESTRING r = DELETEMULTILINECOMMENTSPROC(text.c_str());
      mid.assign(r.PDATA == nullptr ? "" : r.PDATA, static_cast<size_t>(r.ILENGTH));
      std::free(r.PDATA);
    }
    return mid;
  }

 private:
  void select(std::string_view shape) {
    if (shape == shape_) return;
    shape_ = shape;
    inputs_.clear();
    middles_.clear();
  }
  std::string shape_;
  std::map<size_t, std::string> inputs_;
  std::map<size_t, std::string> middles_;
};

Texts texts;

void set_bytes(benchmark::State& state, size_t n) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

long long proc_status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t key_len = std::strlen(key);
  while (std::getline(status, line)) {
    if (line.compare(0, key_len, key) == 0) return std::atoll(line.c_str() + key_len);
  }
  return -1;
}

// Resets the resident-set high-water mark; false where the kernel does not allow it.
bool reset_rss_peak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool ok = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && ok;
}

// One pipeline run under the heap counter. The peak is everything the run needs at its
// highest point: the input text with its zero byte, the map's storage kept from before the
// run, and what the run itself allocated on top. The RSS figure is what the run added to
// the resident set, a cross-check from the kernel's side (-1 where it cannot be read).
void measure_memory(benchmark::State& state, const std::string& text) {
  FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
  const plugcc::LiteralMapView map(IARRAYINDEXQUOTES);
  const double literals = static_cast<double>(map.filled());
  const long long rss_before = proc_status_kib("VmRSS:");
  const bool rss_ok = reset_rss_peak();
  const double map_kept = static_cast<double>(heap_block_size(map.begin()));
  heap_window_open();
  plugcc::CutResult r = plugcc::cut_comments(text.data(), text.size(), &IARRAYINDEXQUOTES);
  std::free(r.text.PDATA);
  const double added = static_cast<double>(heap_window_close());
  const long long rss_peak = proc_status_kib("VmHWM:");
  const double size = static_cast<double>(text.size());
  const double peak = size + 1 + map_kept + added;
  state.counters["peak_MiB"] = peak / kMiB;
  state.counters["peak/bound"] = peak / (3 * size + 8 * literals);
  state.counters["literals"] = literals;
  state.counters["rss_added_MiB"] =
      rss_ok && rss_before >= 0 ? static_cast<double>(rss_peak - rss_before) / 1024 : -1;
}

void bm_memcpy(benchmark::State& state, std::string shape, size_t mib) {
  const std::string& text = texts.input(shape, mib);
  auto dst = std::make_unique<char[]>(text.size());
  std::memset(dst.get(), 1, text.size());  // fault the pages in: the floor is the copy alone
  for (auto _ : state) {
    std::memcpy(dst.get(), text.data(), text.size());
    benchmark::DoNotOptimize(dst.get());
    benchmark::ClobberMemory();
  }
  set_bytes(state, text.size());
}

void bm_pipeline(benchmark::State& state, std::string shape, size_t mib) {
  const std::string& text = texts.input(shape, mib);
  for (auto _ : state) {  // into the module's map, as the command runs it
    plugcc::CutResult r = plugcc::cut_comments(text.data(), text.size(), &IARRAYINDEXQUOTES);
    benchmark::DoNotOptimize(r.text.PDATA);
    std::free(r.text.PDATA);
  }
  set_bytes(state, text.size());
  measure_memory(state, text);
}

// The pipeline as the command runs it: the result and the stretches it is made of.
void bm_traced(benchmark::State& state, std::string shape, size_t mib) {
  const std::string& text = texts.input(shape, mib);
  std::vector<plugcc::Span> kept;
  for (auto _ : state) {
    plugcc::CutResult r =
        plugcc::cut_comments_traced(text.data(), text.size(), kept, &IARRAYINDEXQUOTES);
    benchmark::DoNotOptimize(r.text.PDATA);
    std::free(r.text.PDATA);
  }
  set_bytes(state, text.size());
}

// The pipeline as cutcomments runs it: the stretches alone.
void bm_stretches(benchmark::State& state, std::string shape, size_t mib) {
  const std::string& text = texts.input(shape, mib);
  std::vector<plugcc::Span> kept;
  for (auto _ : state) {
    benchmark::DoNotOptimize(plugcc::trace_comments(text.data(), text.size(), kept));
  }
  set_bytes(state, text.size());
}

void bm_map(benchmark::State& state, std::string shape, size_t mib) {
  const std::string& text = texts.input(shape, mib);
  for (auto _ : state) {
    FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
    benchmark::ClobberMemory();
  }
  set_bytes(state, text.size());
}

void bm_block(benchmark::State& state, std::string shape, size_t mib) {
  const std::string& text = texts.input(shape, mib);
  FILLVALUESQUOTESPOSITIONSPROC(text.c_str());
  for (auto _ : state) {
    TBYTESTRING r = DELETEMULTILINECOMMENTSPROC(text.c_str());
    benchmark::DoNotOptimize(r.PDATA);
    std::free(r.PDATA);
  }
  set_bytes(state, text.size());
}

void bm_line(benchmark::State& state, std::string shape, size_t mib) {
  const std::string& mid = texts.middle(shape, mib);
  FILLVALUESQUOTESPOSITIONSPROC(mid.c_str());
  for (auto _ : state) {
    TBYTESTRING r = DELETESINGLELINECOMMENTSPROC(mid.c_str());
    benchmark::DoNotOptimize(r.PDATA);
    std::free(r.PDATA);
  }
  set_bytes(state, mid.size());
  state.counters["input_MiB"] = static_cast<double>(mid.size()) / kMiB;
}

void bm_four_calls(benchmark::State& state, std::string shape, size_t mib) {
  const std::string& text = texts.input(shape, mib);
  for (auto _ : state) benchmark::DoNotOptimize(bench::four_calls(text));
  set_bytes(state, text.size());
}

std::string figure_name(std::string_view what, std::string_view shape, size_t mib) {
  return std::string(what) + "/" + std::string(shape) + "/" + std::to_string(mib) + "MiB";
}

void register_all() {
  using Fn = void (*)(benchmark::State&, std::string, size_t);
  const std::pair<const char*, Fn> kinds[] = {{"memcpy", bm_memcpy},
                                              {"pipeline", bm_pipeline},
                                              {"traced", bm_traced},
                                              {"stretches", bm_stretches},
                                              {"map", bm_map},
                                              {"block", bm_block},
                                              {"line", bm_line},
                                              {"four", bm_four_calls}};
  for (std::string_view shape : bench::kShapes) {
    for (size_t mib : kSizes) {
      for (const auto& [what, fn] : kinds) {
        const bool one_size_only = what != std::string_view("memcpy") &&
                              what != std::string_view("pipeline");
        if (one_size_only && mib != kExportedAt) continue;
        auto* b = benchmark::RegisterBenchmark(figure_name(what, shape, mib).c_str(), fn,
                                               std::string(shape), mib);
        b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(kMinTime);
        // Every figure the table divides is the best of a few repetitions, so that a
        // neighbour on a shared machine does not decide it.
        b->Repetitions(kRepetitions)
            ->ComputeStatistics("min",
                                [](const std::vector<double>& v) {
                                  return *std::min_element(v.begin(), v.end());
                                })
            ->ReportAggregatesOnly(true);
      }
    }
  }
}

struct Figure {
  double ms = 0;      // real time of one iteration
  double bytes = 0;   // bytes per second
  std::map<std::string, double> counters;
};

// Shows the usual console output and keeps every figure for the table.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  TableReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool best = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
      if (run.run_type != Run::RT_Iteration && !best) continue;
      Figure f;
      f.ms = run.GetAdjustedRealTime();  // kMillisecond for every figure
      for (const auto& [name, counter] : run.counters) f.counters[name] = counter.value;
      f.bytes = f.counters["bytes_per_second"];
      figures[run.run_name.function_name] = f;
    }
  }
  std::map<std::string, Figure> figures;
};

const Figure* find(const TableReporter& r, std::string_view what, std::string_view shape,
                   size_t mib) {
  auto it = r.figures.find(figure_name(what, shape, mib));
  return it == r.figures.end() ? nullptr : &it->second;
}

double gib_per_s(const Figure* f) { return f == nullptr ? 0 : f->bytes / (1024.0 * kMiB); }

// A ratio of two figures of the run, or -1 when either did not run.
double ratio(const Figure* a, const Figure* b) {
  return a == nullptr || b == nullptr || b->ms <= 0 ? -1 : a->ms / b->ms;
}

// Whether `value` (a ratio that ran) is within `bound`; a figure that did not run leaves the
// targets incomplete instead.
struct Verdict {
  bool all_met = true;
  bool complete = true;
  void check(double value, double bound) {
    if (value < 0) {
      complete = false;
    } else if (value > bound) {
      all_met = false;
    }
  }
};

// Targets: pipeline/memcpy at 64 MiB within 4 on typical and 6 elsewhere; each exported
// procedure within 3 and the four calls within 8 on typical; time(256)/time(32) within 9;
// peak memory under 3 x text + 8 bytes per literal.
void print_table(const TableReporter& r, const HostTiming& host) {
  std::printf("\nPipeline (literals, block pass, literals of that result, line pass, result "
              "released) against memcpy of the same bytes\n(from 2 MiB on, the pipeline and "
              "the block and line passes walk in pieces on %zu threads; memcpy runs on one)\n",
              plugcc::walk_threads());
  std::printf("%-9s %5s %10s %10s %9s %8s %9s %8s\n", "shape", "MiB", "pipe ms", "memcpy ms",
              "pipe/cpy", "GiB/s", "peak MiB", "peak/bnd");
  Verdict verdict;
  for (std::string_view shape : bench::kShapes) {
    for (size_t mib : kSizes) {
      const Figure* pipe = find(r, "pipeline", shape, mib);
      const Figure* copy = find(r, "memcpy", shape, mib);
      if (pipe == nullptr || copy == nullptr) {
        verdict.complete = false;
        continue;
      }
      const double peak = pipe->counters.at("peak_MiB");
      const double bound = pipe->counters.at("peak/bound");
      std::printf("%-9.*s %5zu %10.2f %10.2f %9.2f %8.2f %9.1f %8.2f\n",
                  static_cast<int>(shape.size()), shape.data(), mib, pipe->ms, copy->ms,
                  ratio(pipe, copy), gib_per_s(pipe), peak, bound);
      if (mib == 64) verdict.check(ratio(pipe, copy), shape == "typical" ? 4.0 : 6.0);
      verdict.check(bound, 1.0);
    }
  }

  std::printf("\nThe exported procedures at %zu MiB against memcpy of their input (a host's other "
              "plug-in\ncalling them: four = literals, block pass, literals, line pass)\n",
              kExportedAt);
  std::printf("%-9s %10s %10s %10s %10s %10s %10s %10s %10s\n", "shape", "map ms", "block ms",
              "line ms", "four ms", "map/cpy", "block/cpy", "line/cpy", "four/cpy");
  for (std::string_view shape : bench::kShapes) {
    const Figure* copy = find(r, "memcpy", shape, kExportedAt);
    const Figure* map = find(r, "map", shape, kExportedAt);
    const Figure* block = find(r, "block", shape, kExportedAt);
    const Figure* line = find(r, "line", shape, kExportedAt);
    const Figure* four = find(r, "four", shape, kExportedAt);
    if (copy == nullptr || map == nullptr || block == nullptr || line == nullptr ||
        four == nullptr) {
      verdict.complete = false;
      continue;
    }
    // The line pass's input is the block pass's result: its floor is a copy of that many bytes.
    const double line_floor_ms = copy->ms * line->counters.at("input_MiB") / kExportedAt;
    const double line_ratio = line_floor_ms > 0 ? line->ms / line_floor_ms : -1;
    std::printf("%-9.*s %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f\n",
                static_cast<int>(shape.size()), shape.data(), map->ms, block->ms, line->ms,
                four->ms, ratio(map, copy), ratio(block, copy), line_ratio, ratio(four, copy));
    verdict.check(ratio(map, copy), 3.0);
    verdict.check(ratio(block, copy), 3.0);
    verdict.check(line_ratio, 3.0);
    if (shape == "typical") verdict.check(ratio(four, copy), 8.0);
  }

  std::printf("\nThe pipeline's other forms at %zu MiB: with the stretches it keeps (the "
              "command's),\nand the stretches alone (cutcomments'); walk kernel: %s\n",
              kExportedAt, plugcc::walk_kernel_name());
  std::printf("%-9s %10s %10s %12s %12s\n", "shape", "traced ms", "traced/cpy", "stretches ms",
              "stretches/cpy");
  for (std::string_view shape : bench::kShapes) {
    const Figure* copy = find(r, "memcpy", shape, kExportedAt);
    const Figure* traced = find(r, "traced", shape, kExportedAt);
    const Figure* stretches = find(r, "stretches", shape, kExportedAt);
    if (copy == nullptr || traced == nullptr || stretches == nullptr) continue;
    std::printf("%-9.*s %10.2f %10.2f %12.2f %12.2f\n", static_cast<int>(shape.size()),
                shape.data(), traced->ms, ratio(traced, copy), stretches->ms,
                ratio(stretches, copy));
  }

  std::printf("\nScaling of the pipeline (8 is linear): time(64 MiB) / time(8 MiB) and "
              "time(256 MiB) / time(32 MiB)\n");
  for (std::string_view shape : bench::kShapes) {
    const double in_cache = ratio(find(r, "pipeline", shape, 64), find(r, "pipeline", shape, 8));
    const double out_of_cache =
        ratio(find(r, "pipeline", shape, 256), find(r, "pipeline", shape, 32));
    std::printf("  %-9.*s %6.2f %6.2f\n", static_cast<int>(shape.size()), shape.data(),
                in_cache, out_of_cache);
    verdict.check(out_of_cache, 9.0);
  }
  if (host.ran) {
    const Figure* pipe = find(r, "pipeline", "typical", 64);
    std::printf("\nWhole command through the headless host, typical 64 MiB document:\n");
    std::printf("  %s: %.1f ms\n", host.what.c_str(), host.ms);
    std::printf("    (start, load the plug-in, read the file into the stand-in editor, run the\n"
                "    command, print the document)\n");
    if (host.bare_ms >= 0) {
      std::printf("  the host started with no document (--menu): %.1f ms\n", host.bare_ms);
    }
    if (pipe != nullptr) {
      std::printf("  the engine's pipeline alone on the same text: %.1f ms\n", pipe->ms);
    }
  } else {
    std::printf("\nHeadless host not timed: %s\n", host.what.c_str());
  }
  std::printf("\nTargets (pipeline/memcpy at 64 MiB <= 4 typical, <= 6 others; each exported "
              "procedure/memcpy <= 3; four/memcpy <= 8 typical; time(256)/time(32) <= 9; "
              "peak/bound < 1): %s\n",
              !verdict.all_met ? "NOT met"
              : verdict.complete ? "met"
                                 : "met by the figures run (not all ran)");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const HostTiming host = time_headless_host(bench::make_text("typical", 64 * kMiB));
  print_table(reporter, host);
  benchmark::Shutdown();
  return 0;
}
