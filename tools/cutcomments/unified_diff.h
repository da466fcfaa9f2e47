#pragma once
// What a rewrite would change, as a unified diff that `patch -p0` reads.
#include <string>

#include "output.h"
#include "rewrite.h"

namespace cutcomments {

// `path` as a diff header names it: as it is, or C-quoted in double quotes when it holds a
// blank, a quote, a backslash or a control byte, as diff(1) does and patch reads back.
std::string quoted_name(const std::string& path);

// The lines of `rewrite`'s original against those of its result (a line keeps its ending,
// so a changed ending is a changed line), appended to `out` as "---"/"+++" headers naming
// `path`, then "@@" hunks with 3 lines of context; a last line without a line feed gets
// patch's "\ No newline" mark. Nothing when the rewrite changes nothing. Since the result
// is the original with stretches removed, each line is unchanged, shortened, joined to the
// next ones, or gone, and the hunks follow in one pass. Throws std::bad_alloc.
void unified_diff(const Rewrite& rewrite, const std::string& path, Output& out);

}  // namespace cutcomments
