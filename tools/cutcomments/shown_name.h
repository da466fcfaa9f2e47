#pragma once
// File names as they may be shown on a terminal.
#include <string>
#include <string_view>

namespace cutcomments {

// `name` with what a terminal would act on escaped: control bytes (\n, \t, \r, \e as
// \x1b...), the C1 controls and bytes that are not UTF-8 as \xHH, and a backslash doubled
// so that the escapes cannot be mistaken. Any other name comes back as it is.
std::string shown_name(std::string_view name);

}  // namespace cutcomments
