// Reading a whole file for the engine, copied or mapped: the same text or the same error
// either way, and a mapped file that someone changes or cuts short meanwhile is noticed
// instead of crashing the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "file_io.h"
#include "temp_folder.h"

namespace {

class ReadSourceTest : public TempFolderTest {
 public:
  // `text` as a file whose times lie in the past, so that any later change shows in them
  // even where the clock's step is coarse.
  std::string file_with(const std::string& text) const {
    const std::string path = (dir_ / "program.bas").string();
    std::ofstream(path, std::ios::binary) << text;
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), past, 0), 0);
    return path;
  }

  static cutcomments::ReadOptions mapped(bool map) {
    cutcomments::ReadOptions options;
    options.map = map;
    options.threads = 4;  // a mapped file is looked through for zero bytes in pieces
    return options;
  }
};

// Several pages, so that cutting it short loses whole pages.
std::string long_text() {
  std::string text;
  while (text.size() < 5 * 4096) text += "a = 1 ' one\n";
  return text;
}

// Three megabytes, more than one piece of those looked through at once, with zero bytes
// in two of the later pieces.
std::string zeros_far_in() {
  std::string text(size_t{3} << 20, 'a');
  text[(size_t{5} << 19) + 7] = '\0';
  text[(size_t{3} << 20) - 5] = '\0';
  return text;
}

TEST_F(ReadSourceTest, MappedOrCopiedTheTextAndTheErrorsAreTheSame) {
  struct Case {
    std::string text;
    const char* error;  // empty when it reads
  };
  const Case cases[] = {
      {"", ""},
      {"a = 1\n", ""},
      {long_text(), ""},
      {long_text() + std::string(1, '\0') + "b\n", "holds a zero byte (at offset 20484)"},
      {std::string("\0", 1), "holds a zero byte (at offset 0)"},
      {zeros_far_in(), "holds a zero byte (at offset 2621447)"},
  };
  for (const Case& c : cases) {
    for (const bool map : {false, true}) {
      SCOPED_TRACE(std::to_string(c.text.size()) + (map ? " bytes, mapped" : " bytes, copied"));
      const std::string path = file_with(c.text);
      cutcomments::SourceFile file;
      std::string error;
      const bool read = cutcomments::read_source(path, mapped(map), file, error);
      if (*c.error == '\0') {
        ASSERT_TRUE(read) << error;
        EXPECT_EQ(file.text(), c.text);
        EXPECT_FALSE(file.changed_since_read());
      } else {
        EXPECT_FALSE(read);
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
      }
    }
  }
}

TEST_F(ReadSourceTest, AMappedFileWrittenToMeanwhileCountsAsChanged) {
  const std::string text = long_text();
  const std::string path = file_with(text);
  cutcomments::SourceFile mapped_file;
  cutcomments::SourceFile copied_file;
  std::string error;
  ASSERT_TRUE(cutcomments::read_source(path, mapped(true), mapped_file, error)) << error;
  ASSERT_TRUE(cutcomments::read_source(path, mapped(false), copied_file, error)) << error;
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, "b", 1, 0), 1);
  close(fd);
  EXPECT_TRUE(mapped_file.changed_since_read());
  EXPECT_FALSE(copied_file.changed_since_read());  // a copy is what was read, whatever came after
  EXPECT_EQ(copied_file.text(), text);
}

TEST_F(ReadSourceTest, AMappedFileCutShortReadsAsZeroBytesAndCountsAsChanged) {
  const std::string text = long_text();
  const std::string path = file_with(text);
  cutcomments::SourceFile file;
  std::string error;
  ASSERT_TRUE(cutcomments::read_source(path, mapped(true), file, error)) << error;
  ASSERT_EQ(truncate(path.c_str(), 100), 0);
  const std::string_view now = file.text();
  ASSERT_EQ(now.size(), text.size());
  EXPECT_EQ(now.substr(0, 100), text.substr(0, 100));
  EXPECT_EQ(now.substr(3 * 4096), std::string(text.size() - 3 * 4096, '\0'));  // lost pages
  EXPECT_TRUE(file.changed_since_read());
}

// One mapping is guarded at a time; a second file open at once is copied, and reads the same.
TEST_F(ReadSourceTest, ASecondFileReadWhileOneIsMappedIsCopied) {
  const std::string text = long_text();
  const std::string path = file_with(text);
  cutcomments::SourceFile first;
  std::string error;
  ASSERT_TRUE(cutcomments::read_source(path, mapped(true), first, error)) << error;
  {
    cutcomments::SourceFile second;
    ASSERT_TRUE(cutcomments::read_source(path, mapped(true), second, error)) << error;
    EXPECT_EQ(second.text(), text);
    ASSERT_EQ(truncate(path.c_str(), 100), 0);
    EXPECT_EQ(second.text(), text);
    EXPECT_FALSE(second.changed_since_read());
  }
  EXPECT_TRUE(first.changed_since_read());
}

}  // namespace
