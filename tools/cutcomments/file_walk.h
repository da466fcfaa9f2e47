#pragma once
// Turning the paths named on the command line into the list of files to treat.
#include <functional>
#include <string>
#include <vector>

namespace cutcomments {

struct WalkOptions {
  bool recursive = false;                 // -r: folders are walked, else refused
  std::vector<std::string> extensions;    // what a walk takes, each with its dot: ".bas"
};

// The files to treat, in order: a named file is taken whatever its name; a named folder,
// with `recursive`, gives the regular files below it whose names end in one of the
// extensions (in any letter case), in name order. A walk follows no symbolic link, to a file or a folder. Each
// path that cannot be taken (missing, unreadable folder, folder without -r) goes to
// `report` with a one-line reason, and the walk goes on.
std::vector<std::string> collect_files(
    const std::vector<std::string>& paths, const WalkOptions& options,
    const std::function<void(const std::string& path, const std::string& reason)>& report);

}  // namespace cutcomments
