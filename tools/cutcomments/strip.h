#pragma once
// One text through the engine, and through the layout clean-up when asked, into a Rewrite
// (rewrite.h).
#include <string>
#include <string_view>
#include <vector>

#include "language/verify.h"
#include "plugins/plug_cut_comments/engine/engine.h"
#include "rewrite.h"

namespace cutcomments {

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
// with `tidy` the layout clean-up); with `verify`, also each line's own carriage return put
// back and every comment whose removal would change the code kept whole, named in
// `verdict.kept_whole`, so that the rewrite reads as the same code. False with `error` when
// the rewrite could not be made.
bool make_rewrite(std::string_view text, const RewriteOptions& options, Rewrite& rewrite,
                  language::Verdict& verdict, std::string& error);

}  // namespace cutcomments
