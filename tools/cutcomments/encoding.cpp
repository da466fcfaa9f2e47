#include "encoding.h"

#include <cstdint>

namespace cutcomments {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16leMark = "\xFF\xFE";
constexpr std::string_view kUtf16beMark = "\xFE\xFF";
constexpr std::string_view kUtf32leMark{"\xFF\xFE\0\0", 4};
constexpr std::string_view kUtf32beMark{"\0\0\xFE\xFF", 4};

bool is_wide(Encoding e) { return e != Encoding::none && e != Encoding::utf8; }
bool is_utf32(Encoding e) { return e == Encoding::utf32le || e == Encoding::utf32be; }
bool is_big_endian(Encoding e) { return e == Encoding::utf16be || e == Encoding::utf32be; }

// The code unit of `size` bytes at `p`.
uint32_t unit_at(const unsigned char* p, size_t size, bool big_endian) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    const uint32_t byte = p[big_endian ? i : size - 1 - i];
    value = value << 8 | byte;
  }
  return value;
}

void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool is_surrogate(uint32_t c) { return c >= 0xD800 && c < 0xE000; }
bool is_high_surrogate(uint32_t c) { return c >= 0xD800 && c < 0xDC00; }
bool is_low_surrogate(uint32_t c) { return c >= 0xDC00 && c < 0xE000; }

}  // namespace

Encoding encoding_of(std::string_view text, size_t& mark_size) {
  // The UTF-32LE mark begins with the UTF-16LE one: it is looked for first.
  static constexpr std::pair<std::string_view, Encoding> kMarks[] = {
      {kUtf8Mark, Encoding::utf8},         {kUtf32leMark, Encoding::utf32le},
      {kUtf32beMark, Encoding::utf32be},   {kUtf16leMark, Encoding::utf16le},
      {kUtf16beMark, Encoding::utf16be},
  };
  for (const auto& [mark, encoding] : kMarks) {
    if (text.starts_with(mark)) {
      mark_size = mark.size();
      return encoding;
    }
  }
  mark_size = 0;
  return Encoding::none;
}

bool holds_wide_characters(std::string_view start, bool whole, bool& known) {
  known = true;
  for (const std::string_view mark : {kUtf16leMark, kUtf16beMark, kUtf32beMark}) {
    if (start.starts_with(mark)) return true;
    if (!whole && mark.starts_with(start)) known = false;  // more bytes will tell
  }
  return false;
}

const char* encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::none:
      break;
    case Encoding::utf8:
      return "UTF-8";
    case Encoding::utf16le:
      return "UTF-16LE";
    case Encoding::utf16be:
      return "UTF-16BE";
    case Encoding::utf32le:
      return "UTF-32LE";
    case Encoding::utf32be:
      return "UTF-32BE";
  }
  return "bytes";
}

bool EncodedText::decode(std::string_view file, std::string& error) {
  file_ = file;
  encoding_ = encoding_of(file, mark_size_);
  text_ = file.substr(mark_size_);
  decoded_.clear();
  if (!is_wide(encoding_)) return true;
  const bool utf32 = is_utf32(encoding_);
  const bool big_endian = is_big_endian(encoding_);
  const size_t unit = utf32 ? 4 : 2;
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  const size_t size = file.size();
  const auto refuse = [&](const std::string& what, size_t at) {
    error = std::string("not valid ") + encoding_name(encoding_) + ": " + what + " (at offset " +
            std::to_string(at) + ")";
    return false;
  };
  // No character takes more bytes in UTF-8 than in UTF-32, nor more than 3 per UTF-16 unit.
  decoded_.reserve((size - mark_size_) / unit * (utf32 ? 4 : 3));
  for (size_t at = mark_size_; at < size;) {
    if (size - at < unit) return refuse("its last code unit is cut short", at);
    uint32_t c = unit_at(bytes + at, unit, big_endian);
    size_t length = unit;
    if (utf32) {
      if (c > 0x10FFFF) return refuse("a value past U+10FFFF", at);
      if (is_surrogate(c)) return refuse("a surrogate, which is no character", at);
    } else if (is_high_surrogate(c) && size - at >= 4 &&
               is_low_surrogate(unit_at(bytes + at + 2, 2, big_endian))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit_at(bytes + at + 2, 2, big_endian) - 0xDC00);
      length = 4;
    } else if (is_surrogate(c)) {
      if (is_high_surrogate(c) && size - at > 2 && size - at < 4) {
        return refuse("its last code unit is cut short", at + 2);
      }
      return refuse("an unpaired surrogate", at);
    }
    if (c == 0) {
      error = "holds a zero character (at offset " + std::to_string(at) + "); not a text file?";
      return false;
    }
    append_utf8(decoded_, c);
    at += length;
  }
  text_ = decoded_;
  return true;
}

bool EncodedText::to_file(const std::vector<plugcc::Span>& kept,
                          std::vector<plugcc::Span>& file_kept) const {
  file_kept.clear();
  file_kept.reserve(kept.size() + 1);
  append_kept(file_kept, 0, mark_size_);
  if (!is_wide(encoding_)) {
    for (const plugcc::Span& s : kept) append_kept(file_kept, mark_size_ + s.begin, mark_size_ + s.end);
    return true;
  }
  // One walk over the text and the file side by side, character by character, as far as
  // the last stretch reaches: the stretches are in order.
  const bool utf32 = is_utf32(encoding_);
  size_t in_text = 0;
  size_t in_file = mark_size_;
  const auto move_to = [&](size_t target) {
    while (in_text < target) {
      const auto lead = static_cast<unsigned char>(text_[in_text]);
      const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      in_text += length;
      in_file += utf32 || length == 4 ? 4 : 2;
    }
    return in_text == target;
  };
  for (const plugcc::Span& s : kept) {
    if (!move_to(s.begin)) return false;
    const size_t begin = in_file;
    if (!move_to(s.end)) return false;
    append_kept(file_kept, begin, in_file);
  }
  return true;
}

bool make_file_rewrite(std::string_view file, const RewriteOptions& options,
                       FileRewrite& rewrite, language::Verdict& verdict, std::string& error) {
  if (!rewrite.text.decode(file, error)) return false;
  if (rewrite.text.encoding() == Encoding::none) {
    return make_rewrite(file, options, rewrite.of_file, verdict, error);
  }
  if (!make_rewrite(rewrite.text.text(), options, rewrite.of_text, verdict, error)) return false;
  if (!verdict.ok) return true;
  rewrite.of_file.original = file;
  if (!rewrite.text.to_file(rewrite.of_text.kept, rewrite.of_file.kept)) {
    error = "a kept stretch would cut a character in two; left as it is";
    return false;
  }
  if (!rewrite.text.transcoded()) rewrite.of_text = Rewrite{};  // the file's own lines are shown
  return true;
}

}  // namespace cutcomments
