#pragma once
// Turning the paths named on the command line into the list of files to treat.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cutcomments {

struct WalkOptions {
  bool recursive = false;                 // -r: folders are walked, else refused
  std::vector<std::string> extensions;    // what a walk takes, each with its dot: ".bas"
  bool clean = false;                     // --clean: remove stale temporary files found
  bool hidden = false;                    // --hidden: also walk names that begin with a dot
  // A regular file the listing shows is looked at (lstat) before it is taken, so that one
  // reached by two names is taken once. Without, it is taken on what the listing says, a
  // system call fewer each, and may be taken twice: the caller tells the names apart by
  // what it finds when it opens them.
  bool look_at_files = true;
};

// A folder named on the command line, held open while the files a walk found below it
// are treated: they are reached from it without following any link, so that a folder of
// the tree swapped for a link meanwhile cannot lead a rewrite outside.
class WalkRoot {
 public:
  explicit WalkRoot(int fd) : fd_(fd) {}
  WalkRoot(const WalkRoot&) = delete;
  WalkRoot& operator=(const WalkRoot&) = delete;
  ~WalkRoot();
  int fd() const { return fd_; }

 private:
  int fd_;
};

struct FoundFile {
  std::string path;
  bool named = true;  // named on the command line (a link there is followed), not walked
  std::shared_ptr<const WalkRoot> root;  // a walked file's named folder, when it opened
  std::string below;                     // the path from that folder
};

// What the walk tells on the way: `error` for a path that cannot be taken (missing,
// unreadable folder, folder without -r), `notice` for a temporary file an interrupted run
// left (reported, or removed with `clean`). Each gets a one-line reason.
struct WalkReports {
  std::function<void(const std::string& path, const std::string& reason)> error;
  std::function<void(const std::string& path, const std::string& reason)> notice;
};

// The files to treat, handed to `take` in order as they are found (so that they can be
// treated while the walk goes on): a named file is taken whatever its name; a named folder,
// with `recursive`, gives the regular files below it whose names end in one of the
// extensions (in any letter case), in name order, leaving out files and folders whose names
// begin with a dot unless `hidden` (a temporary file an interrupted run left is still
// told about). A walk follows no symbolic link, to a
// file or a folder. A file reached twice (by two names, or named twice) is taken once;
// without `look_at_files`, a file a walk finds may also come by another name. The walk
// stops when `take` returns false.
void walk_files(const std::vector<std::string>& paths, const WalkOptions& options,
                const WalkReports& reports, const std::function<bool(FoundFile)>& take);

}  // namespace cutcomments
