// The verifier's lexer and the verifier against memcpy timed in the same run, on 64 MiB of
// each shape: the lexer making every token, the verifier on the engine's own rewrite (it
// skims what the rewrite shares), the verifier made to lex both texts token by token, and
// the verifier in pieces on threads as the plain filter runs it.
// Every figure is the best of five runs.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "language/code_lexer.h"
#include "in_order.h"
#include "plugins/plug_cut_comments/engine/engine.h"
#include "shapes.h"
#include "language/verify.h"

namespace {

constexpr size_t kSize = size_t{64} << 20;
constexpr int kRuns = 5;

template <class Work>
double best_seconds(Work work) {
  double best = 1e30;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

double mb_per_second(double seconds) { return static_cast<double>(kSize) / seconds / 1e6; }

}  // namespace

int main() {
  const size_t threads = cutcomments::usable_cores();
  std::printf("64 MiB of each shape, best of %d; the verifier on the engine's rewrite, on one "
              "thread and in pieces on %zu (the cores this process may use)\n", kRuns, threads);
  std::printf("%-9s %10s %14s %16s %16s %12s %12s %12s  %s\n", "shape", "memcpy ms", "lexer MB/s",
              "verify MB/s", "token MB/s", "verify/memcpy", "pieces MB/s", "pieces/memcpy",
              "verdict");
  for (const std::string_view shape : bench::kShapes) {
    const std::string text = bench::make_text(shape, kSize);
    std::vector<plugcc::Span> kept;
    if (plugcc::trace_comments(text.data(), text.size(), kept) != plugcc::CutStatus::ok) {
      std::printf("%-9.*s the engine failed\n", static_cast<int>(shape.size()), shape.data());
      continue;
    }
    std::string copy(text.size(), '\0');
    const double copy_s = best_seconds([&] { std::memcpy(copy.data(), text.data(), text.size()); });
    size_t tokens = 0;
    const double lex_s = best_seconds([&] {
      language::CodeLexer lexer(text);
      language::Token t{};
      tokens = 0;
      while (lexer.next(t)) ++tokens;
    });
    language::Verdict verdict;
    const double verify_s = best_seconds([&] { verdict = language::verify(text, kept); });
    const double threaded_s =
        best_seconds([&] { verdict = language::verify(text, kept, threads); });
    const double slow_s =
        best_seconds([&] { verdict = language::verify_token_by_token(text, kept); });
    std::printf("%-9.*s %10.1f %14.0f %16.0f %16.0f %12.1f %12.0f %12.1f  %s (%zu tokens, "
                "%zu stretches)\n",
                static_cast<int>(shape.size()), shape.data(), copy_s * 1e3, mb_per_second(lex_s),
                mb_per_second(verify_s), mb_per_second(slow_s), verify_s / copy_s,
                mb_per_second(threaded_s), threaded_s / copy_s,
                verdict.ok ? "same code" : "refused", tokens, kept.size());
  }
  return 0;
}
