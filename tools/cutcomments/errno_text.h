#pragma once
// What failed and the reason errno gives for it, the one wording of every such message.
#include <cerrno>
#include <cstring>
#include <string>

namespace cutcomments {

// "what: reason" for the error `code`.
inline std::string errno_text(const std::string& what, int code) {
  return what + ": " + std::strerror(code);
}

// The same for errno as it stands, read before anything else can change it.
inline std::string errno_text(const char* what) {
  const int code = errno;
  return errno_text(std::string(what), code);
}
inline std::string errno_text(const std::string& what) {
  const int code = errno;
  return errno_text(what, code);
}

}  // namespace cutcomments
