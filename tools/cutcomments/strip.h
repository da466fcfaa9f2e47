#pragma once
// One text through the engine, and through the layout clean-up when asked. Every rewrite
// is a subsequence of its original, so it is carried as the original and the stretches of
// it that stay; the text itself is only made where something needs it whole.
#include <string>
#include <string_view>
#include <vector>

#include "language/verify.h"
#include "plugins/plug_cut_comments/engine/engine.h"

namespace cutcomments {

// `original` with only the stretches `kept` left: in order, 0-based, half-open, none empty
// and no two touching (touching ones are one stretch). `original` is not owned: the text
// it names must outlive the rewrite.
struct Rewrite {
  std::string_view original;
  std::vector<plugcc::Span> kept;

  size_t size() const;     // bytes of the result
  bool changed() const;    // whether the result differs from the original
  std::string text() const;  // the result, made whole
};

// Adds [begin, end) of the original after the stretches in `kept`, joining it to the last
// one when they touch. An empty stretch adds nothing.
void append_kept(std::vector<plugcc::Span>& kept, size_t begin, size_t end);

class KeepRules;

// The comment-free form of `text` into `rewrite`: the engine's result, with the comments
// `keep` keeps put back, and with `tidy` then the layout clean-up; a long text on up to
// `threads` threads. False with `error` when the engine could not run.
bool strip_comments(std::string_view text, bool tidy, Rewrite& rewrite, std::string& error,
                    size_t threads = 1, const KeepRules* keep = nullptr);

struct RewriteOptions {
  bool tidy = false;
  bool verify = true;              // --no-verify turns it off
  const KeepRules* keep = nullptr;  // --keep, --keep-header
  size_t verify_threads = 1;        // for a long text, when no other files share the cores
                                    // (the engine's walk takes as many)
};

// The rewrite every mode makes of `text`: strip_comments' (the comments the rules keep, then
// with `tidy` the layout clean-up); with `verify`, also each line's
// own carriage return put back and the code token streams compared, into `verdict`. A
// refused rewrite must not be used. False with `error` when the rewrite could not be made.
bool make_rewrite(std::string_view text, const RewriteOptions& options, Rewrite& rewrite,
                  language::Verdict& verdict, std::string& error);

}  // namespace cutcomments
