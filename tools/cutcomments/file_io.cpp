#include "file_io.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "encoding.h"
#include "errno_text.h"
#include "interrupt.h"
#include "output.h"
#include "plugins/plug_cut_comments/engine/engine.h"

namespace cutcomments {
namespace {

using plugcc::kMaxTextLength;

// Closes on every way out of a scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now, so that a failing close (a late write error on some file systems) is seen.
  bool close() { return ::close(release()) == 0; }

 private:
  int fd_;
};

std::string too_long_error() {
  return "longer than the " + std::to_string(kMaxTextLength) + "-byte limit";
}

// Reads go in pieces small enough to be searched for a zero byte while still in cache,
// and large enough that the calls cost nothing next to the copy.
constexpr size_t kReadPiece = size_t{1} << 20;

// Whether the `length` bytes of `data` from `from` hold no zero byte; else `error` says where.
bool free_of_zero_bytes(const char* data, size_t from, size_t length, std::string& error) {
  const void* zero = std::memchr(data + from, 0, length);
  if (zero == nullptr) return true;
  const auto offset = static_cast<const char*>(zero) - data;
  error = "holds a zero byte (at offset " + std::to_string(offset) + "); not a text file?";
  return false;
}

// The zero-byte check of a text as it is read. A text with a UTF-16 or UTF-32 mark holds
// zero bytes as a matter of course (a zero character is refused once it is decoded); any
// other is refused at its first zero byte. Which it is is known once a few bytes are in.
class ZeroByteCheck {
 public:
  // The first `size` bytes of `data` are in; `whole` once that is the whole text.
  bool check(const char* data, size_t size, bool whole, std::string& error) {
    if (!known_) {
      wide_ = holds_wide_characters({data, size}, whole, known_);
      if (!known_) return true;
    }
    if (wide_ || size == checked_) return true;
    const size_t from = checked_;
    checked_ = size;
    return free_of_zero_bytes(data, from, size - from, error);
  }

 private:
  bool known_ = false;
  bool wide_ = false;
  size_t checked_ = 0;
};

// Reads into `data` from `size` up to `capacity`, or to the end of the file. False with
// `error` on a read error or a zero byte; with an empty `error` when interrupted. A file
// that `may_block` (a pipe, a FIFO) is waited on first, so that an interrupt ends the wait.
bool read_into(int fd, bool may_block, char* data, size_t& size, size_t capacity,
               bool& at_end, ZeroByteCheck& zeros, std::string& error) {
  at_end = false;
  while (size < capacity) {
    const size_t want = capacity - size < kReadPiece ? capacity - size : kReadPiece;
    if (may_block && !wait_readable(fd)) return false;
    const ssize_t n = ::read(fd, data + size, want);
    if (n < 0 && errno == EINTR && interrupt_signal() == 0) continue;
    if (n < 0) {
      if (errno != EINTR) error = errno_text("cannot read");
      return false;
    }
    if (n == 0) {
      at_end = true;
      return true;
    }
    size += static_cast<size_t>(n);
    if (!zeros.check(data, size, false, error)) return false;
    if (interrupt_signal() != 0) return false;
  }
  return true;
}

// A regular file into a buffer of the size fstat gave (a file that grew meanwhile is read
// to that size: a rewrite then sees the change); anything else in a buffer that doubles.
bool read_all(int fd, const struct stat& st, std::unique_ptr<char[]>& data, size_t& size,
              std::string& error) {
  size = 0;
  bool at_end = false;
  ZeroByteCheck zeros;
  if (S_ISREG(st.st_mode)) {
    const auto capacity = static_cast<size_t>(st.st_size);
    data.reset(new char[capacity > 0 ? capacity : 1]);  // left uninitialised: read fills it
    return read_into(fd, false, data.get(), size, capacity, at_end, zeros, error) &&
           zeros.check(data.get(), size, true, error);
  }
  size_t capacity = 0;
  while (!at_end) {
    if (size == capacity) {  // a pipe has no size
      if (capacity >= kMaxTextLength) {
        error = too_long_error();
        return false;
      }
      const size_t grown = capacity == 0 ? kReadPiece : capacity * 2;
      const size_t next = grown < kMaxTextLength + 1 ? grown : kMaxTextLength + 1;
      std::unique_ptr<char[]> bigger(new char[next]);
      if (size > 0) std::memcpy(bigger.get(), data.get(), size);
      data = std::move(bigger);
      capacity = next;
    }
    if (!read_into(fd, true, data.get(), size, capacity, at_end, zeros, error)) return false;
  }
  if (!zeros.check(data.get(), size, true, error)) return false;
  if (size > kMaxTextLength) {
    error = too_long_error();
    return false;
  }
  return true;
}

// A mapped file that someone cuts short raises SIGBUS where its lost pages are read. The one
// mapping there may be at a time is guarded: zero pages take the place of the lost ones, the
// text counts as changed, and the run goes on to say so instead of dying halfway.
std::atomic<bool> guard_taken{false};
std::atomic<uintptr_t> guarded_begin{0};
std::atomic<uintptr_t> guarded_end{0};
std::atomic<bool> guarded_page_lost{false};
uintptr_t page_size = 4096;

void on_lost_page(int, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
  const uintptr_t end = guarded_end.load();
  if (info->si_code > 0 && at >= guarded_begin.load() && at < end) {
    const uintptr_t page = at & ~(page_size - 1);
    if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      guarded_page_lost.store(true);
      return;
    }
  }
  ::signal(SIGBUS, SIG_DFL);  // any other bus error ends the run as it would have
  ::raise(SIGBUS);
}

bool install_guard() {
  page_size = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = on_lost_page;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGBUS, &action, nullptr) == 0;
}

// `size` bytes of the regular file `fd` mapped, read-only and all pages at once, under the
// guard; null (and nothing mapped) when the guard is in use or the system says no: the
// caller then reads the file.
void* map_guarded(int fd, size_t size) {
  static const bool installed = install_guard();
  if (!installed || guard_taken.exchange(true)) return nullptr;
  void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (mapping == MAP_FAILED) {
    guard_taken.store(false);
    return nullptr;
  }
  guarded_page_lost.store(false);
  guarded_begin.store(reinterpret_cast<uintptr_t>(mapping));
  guarded_end.store((reinterpret_cast<uintptr_t>(mapping) + size + page_size - 1) & ~(page_size - 1));
  return mapping;
}

void unmap_guarded(void* mapping, size_t size) {
  guarded_begin.store(0);
  guarded_end.store(0);
  ::munmap(mapping, size);
  guard_taken.store(false);
}

// The mapped text searched for a zero byte a piece at a time, as a read would have it; the
// pieces on up to `threads` threads, the first zero byte reported.
bool check_mapped(const char* data, size_t size, size_t threads, std::string& error) {
  bool known;
  if (holds_wide_characters({data, size}, true, known)) return true;  // see ZeroByteCheck
  const size_t pieces = (size + kReadPiece - 1) / kReadPiece;
  const auto length_of = [&](size_t piece) { return std::min(kReadPiece, size - piece * kReadPiece); };
  enum Look : char { unseen, free_of_zeros, holds_zero };
  std::vector<Look> looks(pieces, unseen);
  // Past a few threads the memory's speed, not the cores', bounds a search like this one.
  constexpr size_t kMostThreads = 8;
  plugcc::for_each_on_crew(std::min(threads, kMostThreads), pieces, [&](size_t piece) {
    if (interrupt_signal() != 0) return;
    const bool zero = std::memchr(data + piece * kReadPiece, 0, length_of(piece)) != nullptr;
    looks[piece] = zero ? holds_zero : free_of_zeros;
  });
  for (size_t piece = 0; piece < pieces; ++piece) {
    if (looks[piece] == unseen) return false;  // interrupted
    if (looks[piece] == holds_zero &&
        !free_of_zero_bytes(data, piece * kReadPiece, length_of(piece), error)) {
      if (guarded_page_lost.load()) error = "changed while being read";
      return false;
    }
  }
  return interrupt_signal() == 0;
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

// `folder` (relative) from `root`, refusing any symbolic link on the way and any way out
// of `root`. -1 with errno ENOSYS where the system cannot tell.
int open_beneath(int root, const std::string& folder) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  const long fd = ::syscall(SYS_openat2, root, folder.c_str(), &how, sizeof how);
  if (fd < 0 && errno == EPERM) errno = ENOSYS;  // a seccomp filter that knows no openat2
  return static_cast<int>(fd);
}

constexpr std::string_view kTemporaryMark = ".cc-";
constexpr std::string_view kOldTemporaryMark = ".cutcomments-";
constexpr size_t kRandomLength = 6;
constexpr std::string_view kRandomLetters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// ".NAME.cc-" (without folder) with NAME cut (at a character boundary) so that the whole
// name, with its six random characters, fits in a folder entry.
std::string temporary_prefix(const std::string& path) {
  std::string name = name_of(path);
  const size_t room = kTemporaryNameMax - 1 - kTemporaryMark.size() - kRandomLength;
  if (name.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + std::string(kTemporaryMark);
}

void append_random_letters(std::string& name) {
  static constexpr std::string_view kLetters = kRandomLetters;
  unsigned char bytes[kRandomLength];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^
                             (static_cast<unsigned long long>(::getpid()) << 32);
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
    }
  }
  for (const unsigned char b : bytes) name += kLetters[b % kLetters.size()];
}

// Whether the new file already holds `value` under `name` (a security label the folder gave
// it, which the user may not set but need not): no loss, so no warning. Keeps errno.
bool has_attribute(int fd, const char* name, const std::string& value) {
  const int saved = errno;
  std::string got(value.size() + 1, '\0');
  const ssize_t size = ::fgetxattr(fd, name, got.data(), got.size());
  errno = saved;
  return size == static_cast<ssize_t>(value.size()) && got.compare(0, value.size(), value) == 0;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool unchanged(const struct stat& read, const struct stat& now) {
  return same_file(read, now) && S_ISREG(now.st_mode) && read.st_size == now.st_size &&
         read.st_mtim.tv_sec == now.st_mtim.tv_sec &&
         read.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

}  // namespace

SourceFile::~SourceFile() {
  if (mapping_ != nullptr) unmap_guarded(mapping_, size_);
  if (fd_ >= 0) ::close(fd_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

bool read_source(const std::string& path, const ReadOptions& options, SourceFile& file,
                 std::string& error) {
  error.clear();
  const bool from_stdin = path == "-";
  const bool walked = !options.follow_link;
  const bool regular_only = options.regular_only || walked;
  // O_NONBLOCK: opening a FIFO does not wait for a writer, so that a folder walk does not
  // hang on one it is about to refuse, and a named one is waited on where an interrupt ends
  // the wait (read_into).
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (walked ? O_NOFOLLOW : 0);
  const bool for_rewrite = options.regular_only && !from_stdin;
  FileDescriptor folder(-1);
  if (for_rewrite && options.beneath >= 0) {
    folder = FileDescriptor(open_beneath(options.beneath, folder_of(options.below)));
    if (folder.get() < 0 && errno != ENOSYS) {
      error = errno == ELOOP || errno == EXDEV
                  ? "a folder on its way is a symbolic link now; not followed"
                  : errno_text("cannot open its folder");
      return false;
    }
  }
  FileDescriptor fd(from_stdin           ? ::dup(STDIN_FILENO)
                    : folder.get() >= 0 ? ::openat(folder.get(), name_of(path).c_str(), flags)
                                        : ::open(path.c_str(), flags));
  if (fd.get() < 0) {
    if (errno == EINTR && interrupt_signal() != 0) return false;
    if (errno == ENOENT && walked) return false;  // gone since the listing: nothing to treat
    error = errno == ELOOP && walked ? "is a symbolic link now; not followed"
                                     : errno_text("cannot open");
    return false;
  }
  struct stat& st = file.st_;
  if (::fstat(fd.get(), &st) != 0) {
    error = errno_text("cannot read");
    return false;
  }
  file.opened_ = true;
  if (S_ISDIR(st.st_mode)) {
    error = "is a directory";
    return false;
  }
  if (regular_only && !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  // Reads of a named pipe or device block again, as they would have; each is waited for.
  if (!from_stdin && !S_ISREG(st.st_mode) &&
      ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
    error = errno_text("cannot read");
    return false;
  }
  if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > kMaxTextLength) {
    error = too_long_error();
    return false;
  }
  file.target_ = path;
  struct stat link;
  if (!from_stdin && !walked && ::lstat(path.c_str(), &link) == 0 &&
      S_ISLNK(link.st_mode)) {
    // A link named on the command line stays a link: its target is what gets replaced.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      error = errno_text("cannot follow the link");
      return false;
    }
    file.target_ = resolved;
    std::free(resolved);
  }
  if (for_rewrite && folder.get() < 0) {
    folder = FileDescriptor(
        ::open(folder_of(file.target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) {
      error = errno_text("cannot open its folder");
      return false;
    }
  }
  if (options.map && !from_stdin && S_ISREG(st.st_mode) && st.st_size > 0) {
    file.size_ = static_cast<size_t>(st.st_size);
    file.mapping_ = map_guarded(fd.get(), file.size_);
    file.bytes_ = static_cast<const char*>(file.mapping_);
  }
  if (file.mapping_ != nullptr) {
    if (!check_mapped(file.bytes_, file.size_, options.threads, error)) return false;
  } else {
    if (!read_all(fd.get(), st, file.data_, file.size_, error)) return false;
    if (file.data_) file.bytes_ = file.data_.get();
  }
  file.fd_ = fd.release();
  file.folder_fd_ = folder.release();
  file.name_ = name_of(file.target_);
  return true;
}

bool SourceFile::changed_since_read() const {
  if (mapping_ == nullptr) return false;
  if (guarded_page_lost.load()) return true;
  struct stat now;
  return ::fstat(fd_, &now) != 0 || !unchanged(st_, now) ||
         now.st_ctim.tv_sec != st_.st_ctim.tv_sec || now.st_ctim.tv_nsec != st_.st_ctim.tv_nsec;
}

// One rewrite, from the temporary file's creation to its rename or removal.
class Replacement {
 public:
  Replacement(const SourceFile& file, const WriteOptions& options, std::string& error,
          std::vector<std::string>& warnings)
      : file_(file), options_(options), error_(error), warnings_(warnings) {}
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement() {
    if (fd_ >= 0) ::close(fd_);
    if (created_) ::unlinkat(file_.folder_fd_, temp_.c_str(), 0);
    disarm_temporary(options_.slot);
  }

  WriteResult run(const Rewrite& rewrite) {
    const struct stat& st = file_.st_;
    if (::faccessat(file_.folder_fd_, file_.name_.c_str(), W_OK, AT_EACCESS) != 0) {
      if (errno == EACCES || errno == EPERM || errno == EROFS) {
        return refuse(std::string("not writable (") + std::strerror(errno) +
                      "); left as it is");
      }
      return fail("cannot open");
    }
    if (st.st_nlink > 1 && !options_.force) {
      return refuse("has " + std::to_string(st.st_nlink) +
                    " hard links, whose other names would keep the comments; left as it is "
                    "(--force rewrites this name)");
    }
    if (const WriteResult r = create(); r != WriteResult::written) return r;
    const bool owner_kept = keep_owner();
    if (!owner_kept && !options_.force) {
      return refuse("its owner and group (" + std::to_string(st.st_uid) + ":" +
                    std::to_string(st.st_gid) +
                    ") cannot be kept; left as it is (--force rewrites it as yours)");
    }
    if (!write_rewrite(fd_, rewrite)) return stopped_or("cannot write the temporary file");
    // After the data: a write by anyone but root takes setuid and setgid away again.
    mode_t mode = st.st_mode & 07777;
    if (!owner_kept) mode &= static_cast<mode_t>(~(S_ISUID | S_ISGID));
    if (::fchmod(fd_, mode) != 0) return fail("cannot set the permissions");
    copy_attributes();
    if (::fsync(fd_) != 0) return fail("cannot flush the temporary file");
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail("cannot write the temporary file");
    struct stat now;
    if (::fstatat(file_.folder_fd_, file_.name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
        !unchanged(st, now)) {
      return refuse("changed while being treated; left as it is");
    }
    if (interrupt_signal() != 0) return WriteResult::interrupted;
    if (::renameat(file_.folder_fd_, temp_.c_str(), file_.folder_fd_, file_.name_.c_str()) !=
        0) {
      return stopped_or("cannot replace the file");
    }
    created_ = false;
    disarm_temporary(options_.slot);
    // The rename is done; flushing the folder only makes it survive a power cut sooner.
    ::fsync(file_.folder_fd_);
    return WriteResult::written;
  }

 private:
  WriteResult refuse(const std::string& why) {
    error_ = why;
    return WriteResult::refused;
  }
  WriteResult fail(const std::string& what) {
    error_ = errno_text(what);
    return WriteResult::failed;
  }
  // A failure the interrupt handler may have caused by removing the temporary file.
  WriteResult stopped_or(const std::string& what) {
    if (interrupt_signal() != 0) return WriteResult::interrupted;
    return fail(what);
  }

  // The name goes into the interrupt table before the file exists, so that a signal at any
  // moment from here on finds it.
  WriteResult create() {
    const std::string prefix = temporary_prefix(file_.target_);
    // The handler removes it by path: the folder as named, which is where it is unless
    // someone moves folders about while an interrupt comes.
    const std::string folder = folder_of(file_.target_) + "/";
    for (int attempt = 0; attempt < 100; ++attempt) {
      temp_ = prefix;
      append_random_letters(temp_);
      if (!arm_temporary(options_.slot, (folder + temp_).c_str())) {
        return WriteResult::interrupted;
      }
      fd_ = ::openat(file_.folder_fd_, temp_.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd_ >= 0) {
        created_ = true;
        return interrupt_signal() != 0 ? WriteResult::interrupted : WriteResult::written;
      }
      disarm_temporary(options_.slot);
      if (errno != EEXIST) break;
    }
    return fail("cannot create a temporary file beside it");
  }

  // The group alone may still be kept when the owner cannot (a member of the group may
  // give it a file); false when either differs from the file's.
  bool keep_owner() {
    const struct stat& st = file_.st_;
    struct stat mine;
    if (::fstat(fd_, &mine) != 0) return false;
    if (mine.st_uid == st.st_uid && mine.st_gid == st.st_gid) return true;
    if (::fchown(fd_, st.st_uid, st.st_gid) == 0) return true;
    if (mine.st_gid != st.st_gid) ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    return false;
  }

  // Extended attributes carry access-control lists and security labels; one that cannot
  // be set on the new file is named, and the rewrite goes on.
  void copy_attributes() {
    const int from = file_.fd_;
    ssize_t length = ::flistxattr(from, nullptr, 0);
    if (length <= 0) return;  // none, or a file system without them
    std::string names(static_cast<size_t>(length), '\0');
    length = ::flistxattr(from, names.data(), names.size());
    if (length < 0) {
      warnings_.push_back(errno_text("cannot list the extended attributes"));
      return;
    }
    names.resize(static_cast<size_t>(length));
    std::string value;
    for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
      const char* name = names.c_str() + at;
      ssize_t size = ::fgetxattr(from, name, nullptr, 0);
      if (size >= 0) {
        value.resize(static_cast<size_t>(size));
        size = ::fgetxattr(from, name, value.data(), value.size());
      }
      if (size < 0 || (::fsetxattr(fd_, name, value.data(), static_cast<size_t>(size), 0) != 0 &&
                       !has_attribute(fd_, name, value))) {
        warnings_.push_back(errno_text(std::string("cannot copy the extended attribute ") +
                                         name));
      }
    }
  }

  const SourceFile& file_;
  const WriteOptions& options_;
  std::string& error_;
  std::vector<std::string>& warnings_;
  std::string temp_;
  int fd_ = -1;
  bool created_ = false;
};

WriteResult write_atomically(const SourceFile& file, const Rewrite& rewrite,
                             const WriteOptions& options, std::string& error,
                             std::vector<std::string>& warnings) {
  if (interrupt_signal() != 0) return WriteResult::interrupted;
  Replacement replacement(file, options, error, warnings);
  return replacement.run(rewrite);
}

std::string_view temporary_file_origin(std::string_view entry) {
  for (const std::string_view mark : {kTemporaryMark, kOldTemporaryMark}) {
    if (entry.size() < 2 + mark.size() + kRandomLength || entry.front() != '.') continue;
    const size_t at = entry.size() - kRandomLength - mark.size();
    if (entry.substr(at, mark.size()) != mark) continue;
    const std::string_view random = entry.substr(at + mark.size());
    if (random.find_first_not_of(kRandomLetters) == std::string_view::npos) {
      return entry.substr(1, at - 1);
    }
  }
  return {};
}

}  // namespace cutcomments
