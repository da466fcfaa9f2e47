#pragma once
// What a rewrite would change, as a unified diff that `patch` reads.
#include <string>
#include <string_view>

namespace cutcomments {

// The lines of `before` and `after` compared (a line keeps its ending, so a changed ending
// is a changed line) and printed as "---"/"+++" headers naming `path`, then "@@" hunks with
// 3 lines of context; a last line without a line feed gets patch's "\ No newline" mark.
// Empty when the texts are equal. Throws std::bad_alloc when memory runs out.
std::string unified_diff(std::string_view before, std::string_view after,
                         const std::string& path);

}  // namespace cutcomments
