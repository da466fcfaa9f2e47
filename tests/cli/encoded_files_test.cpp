// Files with a byte-order mark, as a user runs the filter on them. encodings/ holds one
// program in UTF-8 and the same text in UTF-16 and UTF-32 of either byte order, each with
// its mark (made with iconv): line and block comments, a block comment over two lines, CRLF
// lines and an LF one, literals holding comment markers, text outside ASCII (a character
// outside the Basic Multilingual Plane: a surrogate pair in UTF-16). Each mode's result is
// the UTF-8 file's result, written in the file's encoding after its mark.
#include <iconv.h>

#include <fstream>
#include <sstream>

#include "case_name.h"
#include "cli_fixture.h"

namespace {

struct EncodedFile {
  const char* name;
  const char* file;      // in encodings/
  const char* encoding;  // as iconv names it
  std::string mark;
};

const EncodedFile kEncodedFiles[] = {
    {"Utf16le", "prog.utf16le.bas", "UTF-16LE", "\xFF\xFE"},
    {"Utf16be", "prog.utf16be.bas", "UTF-16BE", "\xFE\xFF"},
    {"Utf32le", "prog.utf32le.bas", "UTF-32LE", std::string("\xFF\xFE\0\0", 4)},
    {"Utf32be", "prog.utf32be.bas", "UTF-32BE", std::string("\0\0\xFE\xFF", 4)},
};

void PrintTo(const EncodedFile& f, std::ostream* os) { *os << f.name; }

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ENCODINGS_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `text` converted by the system's iconv, which shares nothing with the filter.
std::string convert(const std::string& text, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* put = out.data();
  size_t out_left = out.size();
  EXPECT_NE(iconv(cd, &in, &in_left, &put, &out_left), static_cast<size_t>(-1));
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

class EncodedFileTest : public CliTest, public testing::WithParamInterface<EncodedFile> {
 protected:
  // What `args` make of the file as `prog.bas` in folder `folder`, as standard output.
  RunResult run_in(const std::string& folder, std::vector<std::string> args) const {
    RunOptions options;
    options.folder = path(folder);
    return run_cutcomments(args, options);
  }
};

TEST_P(EncodedFileTest, EveryModeGivesTheUtf8ResultInTheFilesEncoding) {
  const EncodedFile& f = GetParam();
  const std::string utf8 = fixture("prog.utf8.bas");
  const std::string encoded = fixture(f.file);
  ASSERT_EQ(encoded, f.mark + convert(utf8, "UTF-8", f.encoding)) << "the fixture is off";
  for (const bool tidy : {false, true}) {
    const std::vector<std::string> extra = tidy ? std::vector<std::string>{"--tidy"}
                                                : std::vector<std::string>{};
    const auto with = [&](std::vector<std::string> args) {
      args.insert(args.begin(), extra.begin(), extra.end());
      args.push_back("prog.bas");
      return args;
    };
    write("u/prog.bas", utf8);
    write("e/prog.bas", encoded);
    const RunResult reference = run_in("u", with({}));
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::string expected = f.mark + convert(reference.out, "UTF-8", f.encoding);

    const RunResult out = run_in("e", with({}));
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(out.out, expected) << "tidy " << tidy;

    const RunResult check = run_in("e", with({"--check"}));
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_EQ(check.out, "prog.bas: " + std::to_string(encoded.size() - expected.size()) +
                             " bytes would go\n");

    // The diff shows the text in UTF-8: the UTF-8 file's diff, line for line.
    const RunResult diff = run_in("e", with({"--diff"}));
    const RunResult utf8_diff = run_in("u", with({"--diff"}));
    EXPECT_EQ(diff.status, 1) << diff.err;
    EXPECT_EQ(diff.out, utf8_diff.out);

    const RunResult in_place = run_in("e", with({"--in-place"}));
    EXPECT_EQ(in_place.status, 0) << in_place.err;
    EXPECT_EQ(read("e/prog.bas"), expected) << "tidy " << tidy;
    EXPECT_EQ(run_in("e", with({"--check"})).status, 0);
  }
}

// A comment kept whole is named at its line of the text, as in UTF-8; nothing else goes.
TEST_P(EncodedFileTest, AKeptCommentNamesItsLine) {
  const EncodedFile& f = GetParam();
  const std::string text = f.mark + convert("a = 1\n/' a /' b '/ c '/ d\n", "UTF-8", f.encoding);
  write("prog.bas", text);
  const RunResult r = run_here({"--in-place", "prog.bas"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "prog.bas:2: comment kept: removing it would change the code (a nested "
                   "block comment)\n");
  EXPECT_EQ(read("prog.bas"), text);
}

INSTANTIATE_TEST_SUITE_P(Encodings, EncodedFileTest, testing::ValuesIn(kEncodedFiles),
                         CaseName());

// A file that is no valid text of its encoding is refused, naming the byte offset, and left
// as it is; so is a zero character, as a zero byte is in a file without a mark.
TEST_F(CliTest, AnInvalidEncodedFileIsRefusedByOffset) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {std::string("\xFF\xFE" "a\0' c\0\x00\xD8\n\0", 12),
       "not valid UTF-16LE: an unpaired surrogate (at offset 8)"},
      {std::string("\xFE\xFF\0a\xDC\x00\0b", 8),
       "not valid UTF-16BE: an unpaired surrogate (at offset 4)"},
      {std::string("\xFF\xFE" "a\0b", 5),
       "not valid UTF-16LE: its last code unit is cut short (at offset 4)"},
      {std::string("\xFE\xFF\xD8\x00\xDC", 5),
       "not valid UTF-16BE: its last code unit is cut short (at offset 4)"},
      {std::string("\0\0\xFE\xFF\0\0\0a\0\0\0", 11),
       "not valid UTF-32BE: its last code unit is cut short (at offset 8)"},
      {std::string("\xFF\xFE\0\0" "a\0\0\0\0\0\x11\0", 12),
       "not valid UTF-32LE: a value past U+10FFFF (at offset 8)"},
      {std::string("\xFF\xFE" "a\0\0\0b\0", 8),
       "holds a zero character (at offset 4); not a text file?"},
  };
  for (const Case& c : cases) {
    write("bad.bas", c.bytes);
    const RunResult r = run_here({"--in-place", "bad.bas"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "cutcomments: bad.bas: " + c.error + "\n");
    EXPECT_EQ(read("bad.bas"), c.bytes);
  }
}

// A UTF-8 mark stays as it is, and the text after it is read as the first line's: a header
// right after the mark is a header.
TEST_F(CliTest, AUtf8MarkStaysAndTheHeaderAfterItIsOne) {
  write("prog.bas", "\xEF\xBB\xBF' licence\nx = 1 ' c\n");
  const RunResult r = run_here({"--keep-header", "--tidy", "prog.bas"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\xEF\xBB\xBF' licence\nx = 1\n");
  const RunResult plain = run_here({"--tidy", "prog.bas"});
  EXPECT_EQ(plain.out, "\xEF\xBB\xBFx = 1\n");
}

}  // namespace
