#pragma once
// A temporary folder per test, taken away with everything in it afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TempFolderTest : public testing::Test {
 public:
  void SetUp() override {
    std::string name = std::filesystem::temp_directory_path() / "cutcomments-test-XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    // A test may have taken permissions away; give them back so everything can go.
    for (auto it = std::filesystem::recursive_directory_iterator(dir_);
         it != std::filesystem::end(it); ++it) {
      if (!it->is_symlink()) chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(dir_);
  }

 protected:
  std::filesystem::path dir_;
};
