#pragma once
// Reading a whole text file for the engine, and rewriting a file without a moment at which
// it is half written.
#include <string>

namespace cutcomments {

enum class InputKind {
  any,           // pipes and devices too (the plain filter's FILE)
  regular_only,  // a file that may be rewritten or was found in a folder
};

// Reads all of `path` ("-" is standard input) into `text`. False with a one-line `error`
// (without the path) for what the engine cannot take whole: a folder, an unreadable file,
// a zero byte (the engine would stop at it), more than the engine's length limit.
bool read_text(const std::string& path, InputKind kind, std::string& text,
               std::string& error);

// Replaces the contents of `path` with `text` through a temporary file in the same folder
// that is flushed to disk and renamed over it, keeping the file's permission bits (and its
// owner where allowed). A symbolic link is kept and its target rewritten. On any failure
// the original is as it was, the temporary file is gone, and `error` says why.
bool write_atomically(const std::string& path, const std::string& text, std::string& error);

}  // namespace cutcomments
