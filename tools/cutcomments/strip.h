#pragma once
// One text through the engine, and through the layout clean-up when asked.
#include <string>

namespace cutcomments {

// The comment-free form of `text` into `result`: the engine's result as it is, or with
// `tidy` also the layout clean-up. False with `error` when the engine could not run.
bool strip_comments(const std::string& text, bool tidy, std::string& result,
                    std::string& error);

}  // namespace cutcomments
