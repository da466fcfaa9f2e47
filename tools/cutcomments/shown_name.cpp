#include "shown_name.h"

namespace cutcomments {
namespace {

// The length of the well-formed UTF-8 character at the front of `s` that is not a C1
// control (U+0080 to U+009F), or 0.
size_t printable_sequence(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned low = 0x80;   // the smallest second byte that is not overlong (or a surrogate)
  unsigned high = 0xBF;  // the largest
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
  }
  if (lead == 0xC2 && byte(1) <= 0x9F) return 0;  // C1 control
  return length;
}

}  // namespace

std::string shown_name(std::string_view name) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c < 0x7F) {
      if (c == '\\') shown += '\\';
      shown += static_cast<char>(c);
      ++i;
      continue;
    }
    if (const size_t length = c >= 0x80 ? printable_sequence(name.substr(i)) : 0) {
      shown.append(name.substr(i, length));
      i += length;
      continue;
    }
    switch (c) {
      case '\n': shown += "\\n"; break;
      case '\t': shown += "\\t"; break;
      case '\r': shown += "\\r"; break;
      default:
        shown += "\\x";
        shown += kHex[c >> 4];
        shown += kHex[c & 15];
    }
    ++i;
  }
  return shown;
}

}  // namespace cutcomments
