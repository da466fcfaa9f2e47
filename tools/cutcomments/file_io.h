#pragma once
// Reading a whole text file for the engine, and rewriting a file without a moment at which
// it is half written, without writing through a link swapped in meanwhile and without
// losing a change another program made meanwhile.
#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rewrite.h"

namespace cutcomments {

struct ReadOptions {
  bool regular_only = false;  // a file that may be rewritten (no pipes, no devices)
  // False for a file a walk found, which its folder's listing showed as a regular file:
  // anything else there now (a link, a FIFO) is refused, and one gone since is passed over.
  bool follow_link = true;
  // A walked file to rewrite is reached as `below` from the open folder `beneath`, with
  // no link followed on the way (where the system can tell: Linux 5.6 and later).
  int beneath = -1;
  std::string below;
  // A regular file is mapped, not copied: for one file at a time (the plain filter), whose
  // caller asks changed_since_read() before and after it uses the text.
  bool map = false;
  size_t threads = 1;  // to look for zero bytes in a mapped file
};

// A file as it was read: its bytes, the file still open, and what fstat said of it before
// the first byte was read, so that a rewrite can tell the path still names that file and
// that nothing changed it since.
class SourceFile {
 public:
  SourceFile() = default;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  ~SourceFile();

  std::string_view text() const { return {bytes_, size_}; }

  // Device and inode of the file, once it is open (even when reading it then failed):
  // what tells two names of one file apart. False before.
  bool identity(std::pair<dev_t, ino_t>& id) const {
    id = {st_.st_dev, st_.st_ino};
    return opened_;
  }

  // Whether the text may no longer be what the file held when it was read: for a mapped
  // file, when someone cut the file short (its lost pages then read as zero bytes) or its
  // size, modification or change time is not what it was. Never for a copied one.
  bool changed_since_read() const;

 private:
  friend bool read_source(const std::string&, const ReadOptions&, SourceFile&, std::string&);
  friend class Replacement;

  int fd_ = -1;
  bool opened_ = false;
  struct stat st_ {};
  std::string target_;  // what a rewrite renames over: the path, or a named link's target
  // For a file to rewrite: its folder, held open so that the checks, the temporary file
  // and the rename all happen in the folder the file was read from, and its name there.
  int folder_fd_ = -1;
  std::string name_;
  std::unique_ptr<char[]> data_;
  void* mapping_ = nullptr;  // instead of data_
  const char* bytes_ = "";
  size_t size_ = 0;
};

// Reads all of `path` ("-" is standard input) into `file`. False with a one-line `error`
// (without the path) for what the engine cannot take whole: a folder, an unreadable file,
// a zero byte (found while reading, so a big file is not read to the end for nothing),
// more than the engine's length limit; also, with an empty `error`, when a run is
// interrupted while it reads, or when a file a walk found is gone.
bool read_source(const std::string& path, const ReadOptions& options, SourceFile& file,
                 std::string& error);

enum class WriteResult {
  written,
  refused,      // left as it is, `error` says why (not writable, hard links, owner, changed)
  failed,       // left as it is, `error` says what failed
  interrupted,  // left as it is: a signal asked the run to stop
};

struct WriteOptions {
  bool force = false;  // rewrite a file with other hard links, or whose owner cannot stay
  size_t slot = 0;     // the writing thread's slot for its temporary file (interrupt.h)
};

// Replaces the contents of `file` with the result of `rewrite` (made from its text)
// through a temporary file (.NAME.cc-XXXXXX) in the folder it was read from, flushed to
// disk and renamed over it, keeping owner, group, permission bits and extended attributes;
// an attribute that cannot be copied goes to `warnings`. Just before the rename its name
// there must still be the file that was read, unchanged (device, inode, size,
// modification time). Whatever the result but `written`, the file is as it was and the
// temporary file is gone.
WriteResult write_atomically(const SourceFile& file, const Rewrite& rewrite,
                             const WriteOptions& options, std::string& error,
                             std::vector<std::string>& warnings);

// When `entry` (a name without folder) has the form of a rewrite's temporary file, the
// name of the file it was for (cut when that was too long, see kTemporaryNameMax); else
// empty. Also the form earlier versions used, .NAME.cutcomments-XXXXXX.
std::string_view temporary_file_origin(std::string_view entry);

// A temporary file's name is at most this long; the name of the file it is for is cut
// to fit, so an origin that long may have lost its end.
constexpr size_t kTemporaryNameMax = 255;  // NAME_MAX on Linux

}  // namespace cutcomments
