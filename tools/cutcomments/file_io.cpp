#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "plugins/plug_cut_comments/literal_map.h"

namespace cutcomments {
namespace {

// `what` and the reason errno gives, read before anything else can change it.
std::string system_error(const std::string& what) {
  const int code = errno;
  return what + ": " + std::strerror(code);
}

// Closes on every way out of a scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that a failing close (a late write error on some file systems) is seen.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string too_long_error() {
  return "longer than the " + std::to_string(kMaxTextLength) + "-byte limit";
}

bool read_all(int fd, std::string& text, std::string& error) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = system_error("cannot read");
      return false;
    }
    if (text.size() + static_cast<size_t>(n) > kMaxTextLength) {  // a pipe has no size
      error = too_long_error();
      return false;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
}

bool write_all(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a rename has to replace: a symbolic link is followed, so the link stays a link.
bool rename_target(const std::string& path, std::string& target, std::string& error) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    error = system_error("cannot open");
    return false;
  }
  if (!S_ISLNK(st.st_mode)) {
    target = path;
    return true;
  }
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    error = system_error("cannot follow the link");
    return false;
  }
  target = resolved;
  std::free(resolved);
  return true;
}

}  // namespace

bool read_text(const std::string& path, InputKind kind, std::string& text,
               std::string& error) {
  text.clear();
  const bool from_stdin = path == "-";
  // O_NONBLOCK: a folder walk must not hang on a FIFO it is about to refuse.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY |
                    (kind == InputKind::regular_only ? O_NONBLOCK : 0);
  FileDescriptor fd(from_stdin ? ::dup(STDIN_FILENO) : ::open(path.c_str(), flags));
  if (fd.get() < 0) {
    error = system_error("cannot open");
    return false;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    error = system_error("cannot read");
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "is a directory";
    return false;
  }
  if (kind == InputKind::regular_only && !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    if (static_cast<unsigned long long>(st.st_size) > kMaxTextLength) {
      error = too_long_error();
      return false;
    }
    text.reserve(static_cast<size_t>(st.st_size));
  }
  if (!read_all(fd.get(), text, error)) return false;
  if (const void* zero = std::memchr(text.data(), 0, text.size())) {
    const auto offset = static_cast<const char*>(zero) - text.data();
    error = "holds a zero byte (at offset " + std::to_string(offset) + "); not a text file?";
    return false;
  }
  return true;
}

bool write_atomically(const std::string& path, const std::string& text, std::string& error) {
  std::string target;
  if (!rename_target(path, target, error)) return false;
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) {
    error = system_error("cannot open");
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  const std::string folder = folder_of(target);
  std::string temp = folder + "/." + name_of(target) + ".cutcomments-XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    error = system_error("cannot create a temporary file in " + folder);
    return false;
  }
  // From here on every failure removes the temporary file; the original was not touched.
  auto fail = [&](const char* what) {
    error = system_error(what);
    ::unlink(temp.c_str());
    return false;
  };
  if (!write_all(fd.get(), text)) return fail("cannot write the temporary file");
  if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0) {
    // Only the owner or root may give a file away; a file of one's own stays one's own.
  }
  if (::fchmod(fd.get(), st.st_mode & 07777) != 0) return fail("cannot set the permissions");
  if (::fsync(fd.get()) != 0) return fail("cannot flush the temporary file");
  if (!fd.close()) return fail("cannot write the temporary file");
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("cannot replace the file");
  // The rename is done; flushing the folder only makes it survive a power cut sooner.
  FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return true;
}

}  // namespace cutcomments
