#pragma once
// The fixture of the command-line tests: a temporary folder per test, files written and
// read there, and what the plain filter makes of a text as the reference.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

inline constexpr char kCommented[] = "a = 1 ' one\n' two\nb = \"it's\" /' three '/ + 2\n";
inline constexpr char kClean[] = "a = 1\nb = \"it's\" + 2\n";

inline bool running_as_root() { return geteuid() == 0; }

class CliTest : public TempFolderTest {
 public:
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Type, size and time of change of a path, and its bytes when it is a small file: what
  // must not change when a run refuses it. Big files are compared without being read.
  std::string fingerprint(const std::string& name) const {
    struct stat st;
    if (lstat(path(name).c_str(), &st) != 0) return "missing";
    std::string print = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode) && st.st_size < (1 << 20) && (st.st_mode & 0400) != 0) {
      print += " " + read(name);
    }
    return print;
  }

  std::vector<std::string> names_in(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path(folder))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // What the plain filter makes of `text`: the reference the other modes must agree with.
  std::string filtered(const std::string& text, bool tidy = false) const {
    RunOptions options;
    options.input = text;
    const RunResult r = run_cutcomments(tidy ? std::vector<std::string>{"--tidy"}
                                             : std::vector<std::string>{},
                                        options);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  RunResult run_here(const std::vector<std::string>& args) const {
    RunOptions options;
    options.folder = dir_.string();
    return run_cutcomments(args, options);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // The test's folder opened to everyone, for a child that runs as an unprivileged user
  // (RunOptions::unprivileged); false when there is no user to drop to.
  bool share_folder() const {
    uid_t uid;
    gid_t gid;
    return unprivileged_user(uid, gid) && chmod(dir_.c_str(), 0777) == 0;
  }

  // Hands `name` to the user an unprivileged child runs as.
  void give_away(const std::string& name) const {
    uid_t uid;
    gid_t gid;
    ASSERT_TRUE(unprivileged_user(uid, gid));
    ASSERT_EQ(lchown(path(name).c_str(), uid, gid), 0);
  }

  void write(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
    chmod(path(name).c_str(), mode);
  }
};
