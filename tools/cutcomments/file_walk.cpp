#include "file_walk.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace cutcomments {
namespace {

using Report = std::function<void(const std::string&, const std::string&)>;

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

// One folder's entries, sorted so that runs list files in the same order everywhere.
bool list_folder(const std::string& folder, std::vector<std::string>& names,
                 std::string& error) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    error = std::string("cannot open the folder: ") + std::strerror(errno);
    return false;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int read_errno = errno;
  ::closedir(dir);
  if (read_errno != 0) {
    error = std::string("cannot read the folder: ") + std::strerror(read_errno);
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

void walk(const std::string& folder, const WalkOptions& options,
          std::vector<std::string>& files, const Report& report) {
  std::vector<std::string> names;
  std::string error;
  if (!list_folder(folder, names, error)) {
    report(folder, error);
    return;
  }
  for (const std::string& name : names) {
    const std::string path = join(folder, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {  // gone since the listing, or unreachable
      report(path, std::string("cannot open: ") + std::strerror(errno));
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      walk(path, options, files, report);
    } else if (S_ISREG(st.st_mode) && has_extension(name, options.extensions)) {
      files.push_back(path);
    }  // symbolic links, FIFOs, devices: not followed, not taken
  }
}

}  // namespace

std::vector<std::string> collect_files(const std::vector<std::string>& paths,
                                       const WalkOptions& options, const Report& report) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    struct stat st;
    // A path named on the command line is followed if it is a link: the user chose it.
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      files.push_back(path);  // reading it reports what is wrong with it, if anything
    } else if (options.recursive) {
      walk(path, options, files, report);
    } else {
      report(path, "is a directory (use -r to walk it)");
    }
  }
  return files;
}

}  // namespace cutcomments
