#include "strip.h"

#include "keep_rules.h"
#include "language/keep_whole.h"
#include "tidy.h"

namespace cutcomments {

bool strip_comments(std::string_view text, bool tidy, Rewrite& rewrite, std::string& error,
                    size_t threads, const KeepRules* keep) {
  rewrite.original = text;
  std::vector<plugcc::Span> trace;
  // Only the stretches: a result text would raise the peak and tell nothing more.
  switch (plugcc::trace_comments(text.data(), text.size(), trace, threads)) {
    case plugcc::CutStatus::ok:
      break;
    case plugcc::CutStatus::too_long:
      error = "too long for the engine";
      return false;
    case plugcc::CutStatus::out_of_memory:
      error = "out of memory";
      return false;
  }
  if (keep != nullptr && !keep->apply(text, trace, error)) return false;
  rewrite.kept = tidy ? tidy_layout(text.data(), text.size(), trace) : std::move(trace);
  return true;
}

bool make_rewrite(std::string_view text, const RewriteOptions& options, Rewrite& rewrite,
                  language::Verdict& verdict, std::string& error) {
  verdict = language::Verdict{};
  if (!strip_comments(text, options.tidy, rewrite, error, options.verify_threads, options.keep)) {
    return false;
  }
  if (!options.verify) return true;
  restore_carriage_returns(text, rewrite.kept, options.verify_threads);
  // Where the rewrite would read as other code, the comments to blame stay whole.
  language::keep_code_whole(text, rewrite.kept, &verdict.kept_whole, options.verify_threads);
  return true;
}

}  // namespace cutcomments
