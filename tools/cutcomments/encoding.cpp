#include "encoding.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace cutcomments {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16leMark = "\xFF\xFE";
constexpr std::string_view kUtf16beMark = "\xFE\xFF";
constexpr std::string_view kUtf32leMark{"\xFF\xFE\0\0", 4};
constexpr std::string_view kUtf32beMark{"\0\0\xFE\xFF", 4};

bool is_wide(Encoding e) { return e != Encoding::none && e != Encoding::utf8; }
bool is_utf32(Encoding e) { return e == Encoding::utf32le || e == Encoding::utf32be; }

// The code unit at `p`.
template <bool utf32, bool big_endian>
uint32_t unit_at(const unsigned char* p) {
  if constexpr (utf32) {
    return big_endian ? uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]
                      : uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
  } else {
    return big_endian ? uint32_t{p[0]} << 8 | p[1] : uint32_t{p[1]} << 8 | p[0];
  }
}

// Eight bytes of units at a time, for runs of ASCII: each unit's low byte (its first in
// little-endian, its last in big-endian order) holds the character, the other bytes none.
template <bool utf32, bool big_endian>
struct AsciiWord {
  static constexpr size_t kUnit = utf32 ? 4 : 2;
  static constexpr size_t kUnits = 8 / kUnit;
  static constexpr size_t kLow = big_endian ? kUnit - 1 : 0;  // the low byte in a unit
  static constexpr uint64_t lows(uint64_t byte) {
    uint64_t word = 0;
    for (size_t u = 0; u < kUnits; ++u) word |= byte << 8 * (u * kUnit + kLow);
    return word;
  }
  static constexpr uint64_t kSevenBits = lows(0x7F);
  static constexpr uint64_t kTopBits = lows(0x80);

  // Whether the word at `p` is ASCII units none of which is zero; if so, their characters
  // go to `out`.
  static bool take(const unsigned char* p, char* out) {
    uint64_t word;
    std::memcpy(&word, p, 8);  // the bytes in memory order: byte i is bits 8i to 8i+7
    if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
    if ((word & ~kSevenBits) != 0) return false;
    if ((((word & kSevenBits) + kSevenBits) & kTopBits) != kTopBits) return false;  // a zero
    for (size_t u = 0; u < kUnits; ++u) out[u] = static_cast<char>(p[u * kUnit + kLow]);
    return true;
  }
};

char* put_utf8(char* out, uint32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | c >> 12);
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | c >> 18);
    *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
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
  decoded_.reset();
  switch (encoding_) {
    case Encoding::none:
    case Encoding::utf8:
      return true;
    case Encoding::utf16le:
      return decode_units<false, false>(error);
    case Encoding::utf16be:
      return decode_units<false, true>(error);
    case Encoding::utf32le:
      return decode_units<true, false>(error);
    case Encoding::utf32be:
      return decode_units<true, true>(error);
  }
  return true;
}

template <bool utf32, bool big_endian>
bool EncodedText::decode_units(std::string& error) {
  constexpr size_t unit = utf32 ? 4 : 2;
  const auto* bytes = reinterpret_cast<const unsigned char*>(file_.data());
  const size_t size = file_.size();
  const auto refuse = [&](const std::string& what, size_t at) {
    error = std::string("not valid ") + encoding_name(encoding_) + ": " + what + " (at offset " +
            std::to_string(at) + ")";
    return false;
  };
  // No character takes more bytes in UTF-8 than in UTF-32, nor more than 3 per UTF-16 unit.
  decoded_.reset(new char[(size - mark_size_) / unit * (utf32 ? 4 : 3) + 1]);
  char* out = decoded_.get();
  size_t at = mark_size_;
  using Word = AsciiWord<utf32, big_endian>;
  for (; size - at >= unit; at += unit) {
    while (size - at >= 8 && Word::take(bytes + at, out)) {
      at += 8;
      out += Word::kUnits;
    }
    if (size - at < unit) break;
    uint32_t c = unit_at<utf32, big_endian>(bytes + at);
    if (c - 1 < 0x7F) {  // the common case: ASCII, but not a zero
      *out++ = static_cast<char>(c);
      continue;
    }
    if (c == 0) {
      error = "holds a zero character (at offset " + std::to_string(at) + "); not a text file?";
      return false;
    }
    if constexpr (utf32) {
      if (c > 0x10FFFF) return refuse("a value past U+10FFFF", at);
      if (is_surrogate(c)) return refuse("a surrogate, which is no character", at);
    } else if (is_high_surrogate(c) && size - at >= 4 &&
               is_low_surrogate(unit_at<false, big_endian>(bytes + at + 2))) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit_at<false, big_endian>(bytes + at + 2) - 0xDC00);
      at += 2;
    } else if (is_surrogate(c)) {
      if (is_high_surrogate(c) && size - at > 2 && size - at < 4) {
        return refuse("its last code unit is cut short", at + 2);
      }
      return refuse("an unpaired surrogate", at);
    }
    out = put_utf8(out, c);
  }
  if (at < size) return refuse("its last code unit is cut short", at);
  text_ = std::string_view(decoded_.get(), static_cast<size_t>(out - decoded_.get()));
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
  // The stretches are in order: one walk over the text as far as the last one reaches.
  // Between two bounds, a character is a byte that is no continuation byte (10xxxxxx); it
  // is one unit of the file, two in UTF-16 where it takes four bytes (11110xxx).
  const bool utf32 = is_utf32(encoding_);
  const auto* text = reinterpret_cast<const unsigned char*>(text_.data());
  size_t in_text = 0;
  size_t in_file = mark_size_;
  const auto move_to = [&](size_t target) {
    if (target < text_.size() && (text[target] & 0xC0) == 0x80) return false;
    size_t continuations = 0;
    size_t pairs = 0;
    size_t i = in_text;
    // Eight bytes at a time: the top bit of each byte says whether it counts, and one
    // multiplication adds the eight up (no instruction for it on every x86-64).
    constexpr uint64_t kTops = 0x8080808080808080;
    const auto count = [](uint64_t tops) {
      return static_cast<size_t>(((tops >> 7) * 0x0101010101010101) >> 56);
    };
    for (; target - i >= 8; i += 8) {
      uint64_t word;
      std::memcpy(&word, text + i, 8);
      continuations += count(word & ~(word << 1) & kTops);
      pairs += count(word & (word << 1) & (word << 2) & (word << 3) & kTops);
    }
    for (; i < target; ++i) {
      continuations += (text[i] & 0xC0) == 0x80;
      pairs += text[i] >= 0xF0;
    }
    const size_t characters = target - in_text - continuations;
    in_file += utf32 ? 4 * characters : 2 * (characters + pairs);
    in_text = target;
    return true;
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
