// The reading of UTF-16 and UTF-32 files held to the system's iconv, which shares nothing
// with it: the first byte picks the encoding (its mark goes first), the rest is the file.
// A file is taken exactly when iconv converts it and it holds no zero character, into the
// same UTF-8; and stretches of that text, cut where the input says at character bounds,
// map to stretches of the file that iconv converts to the same characters.
#include <iconv.h>

#include <cstdint>
#include <iterator>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "encoding.h"

namespace {

struct Choice {
  cutcomments::Encoding encoding;
  const char* name;
  std::string_view mark;
};

const Choice kChoices[] = {
    {cutcomments::Encoding::utf16le, "UTF-16LE", {"\xFF\xFE", 2}},
    {cutcomments::Encoding::utf16be, "UTF-16BE", {"\xFE\xFF", 2}},
    {cutcomments::Encoding::utf32le, "UTF-32LE", {"\xFF\xFE\0\0", 4}},
    {cutcomments::Encoding::utf32be, "UTF-32BE", {"\0\0\xFE\xFF", 4}},
};

// `bytes` in the encoding of `choice` converted to UTF-8 by iconv; false when iconv refuses
// them.
bool convert(std::string_view bytes, const Choice& choice, std::string& out) {
  static iconv_t converters[std::size(kChoices)] = {};
  iconv_t& cd = converters[&choice - kChoices];
  if (cd == iconv_t{}) cd = iconv_open("UTF-8", choice.name);
  if (cd == reinterpret_cast<iconv_t>(-1)) std::abort();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh start
  out.assign(bytes.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  char* put = out.data();
  size_t out_left = out.size();
  const size_t done = iconv(cd, &in, &in_left, &put, &out_left);
  out.resize(out.size() - out_left);
  return done != static_cast<size_t>(-1) && in_left == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const Choice* picked = &kChoices[data[0] % 4];
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string file = std::string(picked->mark) + std::string(body);
  // A UTF-16LE mark and a zero character are the UTF-32LE mark, and read as that.
  if (picked == &kChoices[0] && body.starts_with(std::string_view("\0\0", 2))) {
    picked = &kChoices[2];
    body.remove_prefix(2);
  }
  const Choice& choice = *picked;
  cutcomments::EncodedText decoded;
  std::string error;
  const bool taken = decoded.decode(file, error);
  std::string expected;
  const bool converts = convert(body, choice, expected) &&
                        expected.find('\0') == std::string::npos;
  if (taken != converts) std::abort();
  if (!taken) return 0;
  if (decoded.encoding() != choice.encoding || decoded.text() != expected) std::abort();

  // Stretches from character bound to character bound, kept and left out in turn, each
  // bound one the input's bytes pick.
  const std::string_view text = decoded.text();
  std::vector<size_t> bounds;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && (data[i % size] ^ i) % 3 == 0) bounds.push_back(i);
  }
  bounds.push_back(text.size());
  std::vector<plugcc::Span> kept;
  std::string kept_text;
  for (size_t b = 0; b + 1 < bounds.size(); b += 2) {
    if (bounds[b] == bounds[b + 1]) continue;
    kept.push_back({bounds[b], bounds[b + 1]});
    kept_text += text.substr(bounds[b], bounds[b + 1] - bounds[b]);
  }
  std::vector<plugcc::Span> file_kept;
  if (!decoded.to_file(kept, file_kept)) std::abort();
  std::string kept_bytes;
  for (const plugcc::Span& s : file_kept) kept_bytes += file.substr(s.begin, s.end - s.begin);
  if (!kept_bytes.starts_with(choice.mark)) std::abort();
  std::string converted;
  if (!convert(std::string_view(kept_bytes).substr(choice.mark.size()), choice, converted) ||
      converted != kept_text) {
    std::abort();
  }
  return 0;
}
