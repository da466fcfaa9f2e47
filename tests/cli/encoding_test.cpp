// Texts with a byte-order mark: which marks are read as what, and stretches of the decoded
// text mapped back to the file's own bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "encoding.h"

namespace {

using cutcomments::EncodedText;
using cutcomments::Encoding;

// `known` comes back false while the bytes so far could still grow into a mark that changes the
// answer. A lone zero byte may begin the UTF-32BE mark, so it is undecided until `whole` says
// nothing follows; a zero and then "a" settles it at once. FF FE is settled after two bytes, since
// UTF-16LE and UTF-32LE, which both begin so, are both wide.
TEST(Encoding, TheMarkTellsWhetherZeroBytesBelong) {
  struct Case {
    std::string start;
    bool whole;
    bool known;
    bool wide;
  };
  // Starts holding zero bytes are given with their length, as building a string from a bare
  // literal stops at the first zero.
  const Case cases[] = {
      {"", false, false, false},
      {"", true, true, false},
      {"\xFF", false, false, false},
      {"\xFF\xFE", false, true, true},
      {"\xFE\xFF", false, true, true},
      {std::string("\0", 1), false, false, false},
      {std::string("\0", 1), true, true, false},
      {std::string("\0\0\xFE", 3), false, false, false},
      {std::string("\0\0\xFE\xFF", 4), false, true, true},
      {std::string("\0a", 2), false, true, false},
      {"\xEF\xBB\xBF", false, true, false},
      {"ab", false, true, false},
  };
  for (const Case& c : cases) {
    bool known = false;
    const bool wide = cutcomments::holds_wide_characters(c.start, c.whole, known);
    EXPECT_EQ(known, c.known) << testing::PrintToString(c.start);
    // In the undecided rows `wide` is only a filler and is not compared.
    if (known) {
      EXPECT_EQ(wide, c.wide) << testing::PrintToString(c.start);
    }
  }
  size_t mark = 0;
  // The UTF-32LE mark begins with the whole UTF-16LE mark, so the longer one has to win. `mark`
  // receives the length in bytes.
  EXPECT_EQ(cutcomments::encoding_of(std::string("\xFF\xFE\0\0", 4), mark), Encoding::utf32le);
  EXPECT_EQ(mark, 4u);
  // The literal is split because "a" is a hex digit and would be taken into the \xFE escape.
  EXPECT_EQ(cutcomments::encoding_of("\xFF\xFE" "a", mark), Encoding::utf16le);
  EXPECT_EQ(mark, 2u);
}

// Written here unit by unit, the way the encodings define them.
std::string encode(const std::vector<uint32_t>& characters, Encoding encoding) {
  const bool big = encoding == Encoding::utf16be || encoding == Encoding::utf32be;
  const bool utf32 = encoding == Encoding::utf32le || encoding == Encoding::utf32be;
  std::string out;
  // Writes the low `bytes` bytes of `value` in the encoding's order. For 0xD834 in two bytes the
  // shifts are 8, 0 in big-endian, giving D8 34, and 0, 8 in little-endian, giving 34 D8.
  const auto unit = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      const int shift = 8 * (big ? bytes - 1 - i : i);
      out.push_back(static_cast<char>(value >> shift & 0xFF));
    }
  };
  for (const uint32_t c : characters) {
    if (encoding == Encoding::utf8) {
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
      } else if (c < 0x10000) {
        // Shifts bind tighter than &, and & tighter than |. U+65E5 gives E6 97 A5.
        out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                static_cast<char>(0x80 | (c & 0x3F))};
      } else {
        out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
      }
    } else if (utf32) {
      unit(c, 4);
    } else if (c >= 0x10000) {
      // A surrogate pair carries the 20 bits left after subtracting 0x10000, ten in each half:
      // U+1D11E leaves 0xD11E, which gives D834 and DD1E.
      unit(0xD800 + ((c - 0x10000) >> 10), 2);
      unit(0xDC00 + ((c - 0x10000) & 0x3FF), 2);
    } else {
      unit(c, 2);
    }
  }
  return out;
}

// Random texts of characters of every UTF-8 length, and random stretches of whole
// characters: each stretch of the file holds the same characters as the stretch of the text.
TEST(Encoding, StretchesOfTheTextAreTheSameCharactersOfTheFile) {
  // Holds both sides of the UTF-8 length limits (0x7FF and 0x800, 0xFFFD and 0x10000) and the last
  // code point. Zero is left out, since decoding refuses it in the wide encodings.
  const uint32_t alphabet[] = {'a', '\'', '\n', 0xE9, 0x7FF, 0x800, 0x65E5, 0xFFFD, 0x10000,
                               0x1D11E, 0x10FFFF};
  const std::pair<Encoding, std::string> encodings[] = {
      {Encoding::utf16le, "\xFF\xFE"},
      {Encoding::utf16be, "\xFE\xFF"},
      {Encoding::utf32le, std::string("\xFF\xFE\0\0", 4)},
      {Encoding::utf32be, std::string("\0\0\xFE\xFF", 4)},
      {Encoding::utf8, "\xEF\xBB\xBF"},
  };
  // The fixed seed repeats the same texts on every run, so a failing round number can be
  // reproduced.
  std::mt19937 random(25);
  for (int round = 0; round < 200; ++round) {
    // Half the rounds mostly ASCII, in runs long enough for the decoding eight bytes at a
    // time.
    std::vector<uint32_t> text(random() % 80);
    const bool mostly_ascii = round % 2 == 0;
    for (uint32_t& c : text) {
      c = mostly_ascii && random() % 8 != 0 ? static_cast<uint32_t>('a' + random() % 26)
                                            : alphabet[random() % std::size(alphabet)];
    }
    // Stretches as character indexes, in order, none touching.
    std::vector<std::pair<size_t, size_t>> stretches;
    for (size_t at = 0; at < text.size();) {
      // The first stretch may begin at 0; later ones leave a gap of one to three characters. After
      // a stretch ending at 5 the next begins at 6, 7 or 8.
      const size_t begin = at + random() % 3 + (stretches.empty() ? 0 : 1);
      const size_t end = begin + 1 + random() % 4;
      // A stretch that would run past the end is dropped, not shortened, so a short text may have
      // none.
      if (end > text.size()) break;
      stretches.emplace_back(begin, end);
      at = end;
    }
    for (const auto& [encoding, mark] : encodings) {
      const std::string file = mark + encode(text, encoding);
      EncodedText decoded;
      std::string error;
      ASSERT_TRUE(decoded.decode(file, error)) << error;
      EXPECT_EQ(decoded.encoding(), encoding);
      // Checked before any mapping, because the offsets below are computed on this UTF-8 form,
      // which does not include the mark.
      ASSERT_EQ(std::string(decoded.text()), encode(text, Encoding::utf8));
      // The byte offset of a character is the encoded length of all before it: in "a", U+00E9,
      // U+65E5, index 2 is at byte 3 and index 3, the end, at byte 6.
      const auto utf8_offset = [&](size_t index) {
        return encode({text.begin(), text.begin() + static_cast<long>(index)}, Encoding::utf8)
            .size();
      };
      std::vector<plugcc::Span> kept;
      // The mark is expected in front even though no stretch names it, so with no stretches the
      // result is the mark alone.
      std::string expected = mark;
      for (const auto& [begin, end] : stretches) {
        kept.push_back({utf8_offset(begin), utf8_offset(end)});
        expected += encode({text.begin() + static_cast<long>(begin),
                            text.begin() + static_cast<long>(end)}, encoding);
      }
      std::vector<plugcc::Span> file_kept;
      ASSERT_TRUE(decoded.to_file(kept, file_kept));
      std::string got;
      // Comparing the bytes, not the spans, leaves `to_file` free to join or split spans.
      for (const plugcc::Span& s : file_kept) got += file.substr(s.begin, s.end - s.begin);
      EXPECT_EQ(got, expected) << "round " << round;
    }
  }
}

// A zero character is found wherever it stands, in a run of ASCII or not.
TEST(Encoding, AZeroCharacterIsRefusedAtItsOffset) {
  const std::pair<Encoding, std::string> encodings[] = {
      {Encoding::utf16le, "\xFF\xFE"},
      {Encoding::utf16be, "\xFE\xFF"},
      {Encoding::utf32le, std::string("\xFF\xFE\0\0", 4)},
      {Encoding::utf32be, std::string("\0\0\xFE\xFF", 4)},
  };
  for (const auto& [encoding, mark] : encodings) {
    // Not first: a UTF-16LE mark and a zero character are the UTF-32LE mark.
    for (size_t zero_at = 1; zero_at < 20; ++zero_at) {
      std::vector<uint32_t> text(20, 'x');
      text[zero_at] = 0;
      EncodedText decoded;
      std::string error;
      EXPECT_FALSE(decoded.decode(mark + encode(text, encoding), error));
      const size_t unit = encoding == Encoding::utf32le || encoding == Encoding::utf32be ? 4 : 2;
      // The offset counts bytes from the start of the file, mark included: a zero at index 3 is at
      // 2 + 2 * 3 = 8 in UTF-16 and 4 + 4 * 3 = 16 in UTF-32.
      EXPECT_EQ(error, "holds a zero character (at offset " +
                           std::to_string(mark.size() + unit * zero_at) + "); not a text file?");
    }
  }
}

// The decoded text is three bytes, 61 C3 A9. Offset 2 falls between the two bytes of one character
// and has no counterpart in the file, while offset 3 is the end of the text.
TEST(Encoding, AStretchCuttingACharacterIsRefused) {
  EncodedText decoded;
  std::string error;
  ASSERT_TRUE(decoded.decode(std::string("\xFF\xFE" "a\0\xE9\0", 6), error));
  std::vector<plugcc::Span> file_kept;
  EXPECT_FALSE(decoded.to_file({{0, 2}}, file_kept));  // "a" and half of the "é"
  EXPECT_TRUE(decoded.to_file({{0, 3}}, file_kept));
}

}  // namespace
