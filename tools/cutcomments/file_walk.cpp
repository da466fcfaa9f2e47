#include "file_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "errno_text.h"
#include "file_io.h"

namespace cutcomments {

WalkRoot::~WalkRoot() { ::close(fd_); }

namespace {

// Device and inode of every file taken so far.
using Seen = std::set<std::pair<dev_t, ino_t>>;

bool first_time(Seen& seen, const struct stat& st) {
  return seen.emplace(st.st_dev, st.st_ino).second;
}

// Letter case is ignored: PROG.BAS and Lib.Bi are the same kind of file on any system.
bool has_extension(const std::string& name, const std::vector<std::string>& extensions) {
  return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& ext) {
    return name.size() > ext.size() &&
           ::strncasecmp(name.c_str() + name.size() - ext.size(), ext.c_str(), ext.size()) == 0;
  });
}

std::string join(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// A folder entry, and its type as the listing gives it (DT_REG, DT_DIR...; DT_UNKNOWN
// where the file system does not say).
struct Listed {
  std::string name;
  unsigned char type;
};

// One folder's entries, sorted by name so that runs list files in the same order everywhere.
bool list_folder(const std::string& folder, std::vector<Listed>& entries, std::string& error) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    error = errno_text("cannot open the folder");
    return false;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
      entries.push_back({name, entry->d_type});
    }
  }
  const int read_errno = errno;
  ::closedir(dir);
  if (read_errno != 0) {
    error = errno_text("cannot read the folder", read_errno);
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const Listed& a, const Listed& b) { return a.name < b.name; });
  return true;
}

// lstat; false when `path` cannot be looked at. Gone since the listing (another program's,
// or this run's own temporary file): no longer there to be treated. Unreachable: said.
bool look_at(const std::string& path, const WalkReports& reports, struct stat& st) {
  if (::lstat(path.c_str(), &st) == 0) return true;
  if (errno != ENOENT) reports.error(path, errno_text("cannot open"));
  return false;
}

// A temporary file named for a file this walk would take (or for a name too long to tell)
// was left by a run that was killed or lost power: not taken, but told about. One whose
// file this run has already taken (named before its folder was walked) may be this run's
// own, in flight: it is left alone.
bool is_stale_temporary(const std::string& folder, const std::string& name,
                        const WalkOptions& options, const Seen& seen) {
  const std::string origin(temporary_file_origin(name));
  if (origin.empty() ||
      !(has_extension(origin, options.extensions) || name.size() + 4 >= kTemporaryNameMax)) {
    return false;
  }
  struct stat st;
  return ::lstat(join(folder, origin).c_str(), &st) != 0 ||
         seen.count({st.st_dev, st.st_ino}) == 0;
}

void report_stale(const std::string& path, const WalkOptions& options,
                  const WalkReports& reports) {
  if (!options.clean) {
    reports.notice(path, "a temporary file left by an interrupted run (--clean removes it)");
  } else if (::unlink(path.c_str()) == 0) {
    reports.notice(path, "removed: a temporary file left by an interrupted run");
  } else if (errno != ENOENT) {
    reports.error(path, errno_text("cannot remove"));
  }
}

// False when `take` asked to stop. `below` is `folder` from the root's folder.
bool walk(const std::string& folder, const std::string& below,
          const std::shared_ptr<const WalkRoot>& root, const WalkOptions& options, Seen& seen,
          const WalkReports& reports, const std::function<bool(FoundFile)>& take) {
  std::vector<Listed> entries;
  std::string error;
  if (!list_folder(folder, entries, error)) {
    reports.error(folder, error);
    return true;
  }
  for (const Listed& entry : entries) {
    const std::string path = join(folder, entry.name);
    unsigned char type = entry.type;
    struct stat st;
    // A folder is always looked at: its device and inode keep the walk from going round.
    const bool looked = type == DT_UNKNOWN || type == DT_DIR;
    if (looked) {
      if (!look_at(path, reports, st)) continue;
      type = static_cast<unsigned char>(IFTODT(st.st_mode));
    }
    // Hidden entries (.git, an editor's backups) are left alone, as the usual file-walking
    // tools leave them, unless asked; a temporary file of a rewrite is hidden too, and is
    // still told about.
    if (!options.hidden && entry.name.front() == '.' &&
        (type != DT_REG || temporary_file_origin(entry.name).empty())) {
      continue;
    }
    if (type == DT_DIR) {
      const std::string path_below = below.empty() ? entry.name : below + "/" + entry.name;
      if (first_time(seen, st) && !walk(path, path_below, root, options, seen, reports, take)) {
        return false;
      }
    } else if (type != DT_REG) {
      continue;  // symbolic links, FIFOs, devices: not followed, not taken
    } else if (is_stale_temporary(folder, entry.name, options, seen)) {
      report_stale(path, options, reports);
    } else if (has_extension(entry.name, options.extensions)) {
      if (options.look_at_files) {
        if (!looked && (!look_at(path, reports, st) || !S_ISREG(st.st_mode))) continue;
        if (!first_time(seen, st)) continue;
      }
      const std::string path_below = below.empty() ? entry.name : below + "/" + entry.name;
      if (!take({path, false, root, path_below})) return false;
    }
  }
  return true;
}

}  // namespace

void walk_files(const std::vector<std::string>& paths, const WalkOptions& options,
                const WalkReports& reports, const std::function<bool(FoundFile)>& take) {
  Seen seen;
  for (const std::string& path : paths) {
    struct stat st;
    bool go_on = true;
    // A path named on the command line is followed if it is a link: the user chose it.
    if (path == "-" || ::stat(path.c_str(), &st) != 0) {
      go_on = take({path, true, nullptr, ""});  // reading it says what is wrong with it
    } else if (!S_ISDIR(st.st_mode)) {
      if (first_time(seen, st)) go_on = take({path, true, nullptr, ""});
    } else if (!options.recursive) {
      reports.error(path, "is a directory (use -r to walk it)");
    } else if (first_time(seen, st)) {
      const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const auto root = fd >= 0 ? std::make_shared<const WalkRoot>(fd) : nullptr;
      go_on = walk(path, "", root, options, seen, reports, take);
    }
    if (!go_on) return;
  }
}

}  // namespace cutcomments
