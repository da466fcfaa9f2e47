// --in-place where things go wrong around it: signals, kills at any moment, other programs
// changing or swapping the file meanwhile, owners and permissions (as an unprivileged
// user), hard links, attributes and odd names. Every wait is on what the child did (its
// output, or the events of its folder), never on time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "cli_fixture.h"
#include "run_program.h"

namespace {

// Comments on every line, so that the result is many stretches and its writing takes a
// while; about `bytes` long.
std::string commented_program(size_t bytes) {
  std::string text;
  text.reserve(bytes + 64);
  while (text.size() < bytes) text += "x = 12345678 ' a comment on the line\n";
  return text;
}

// The events of one folder, read as the child causes them. `next` also watches the child
// (its standard output hangs up when it is gone), so that it returns false once the child
// is gone and no event is left.
class FolderWatch {
 public:
  FolderWatch(const std::string& folder, uint32_t mask)
      : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), mask), 0);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch() { close(fd_); }

  bool next(const Child& child, uint32_t& mask, std::string& name) {
    bool got = false;
    while (!got) {
      if (at_ < held_.size()) {
        const auto* event = reinterpret_cast<const inotify_event*>(held_.data() + at_);
        mask = event->mask;
        name = event->len > 0 ? std::string(event->name) : std::string();
        at_ += sizeof(inotify_event) + event->len;
        got = true;
        break;
      }
      char buffer[16384];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n > 0) {
        held_.assign(buffer, static_cast<size_t>(n));
        at_ = 0;
        continue;
      }
      pollfd fds[2] = {{fd_, POLLIN, 0}, {child.output(), 0, 0}};
      if (poll(fds, child.output() >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
      if (fds[0].revents == 0 && fds[1].revents != 0) break;  // child gone
    }
    return got;
  }

  // Whether an event of `mask` on `name` came already, without waiting for more.
  bool came(uint32_t mask, const std::string& name) {
    for (;;) {
      while (at_ < held_.size()) {
        const auto* event = reinterpret_cast<const inotify_event*>(held_.data() + at_);
        at_ += sizeof(inotify_event) + event->len;
        if ((event->mask & mask) != 0 && event->len > 0 && name == event->name) return true;
      }
      char buffer[16384];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return false;
      held_.assign(buffer, static_cast<size_t>(n));
      at_ = 0;
    }
  }

  // Waits for an event of `mask` on a name `matches` accepts; false when the child ended
  // first.
  bool wait_for(const Child& child, uint32_t mask,
                const std::function<bool(const std::string&)>& matches) {
    uint32_t got = 0;
    std::string name;
    while (next(child, got, name)) {
      if ((got & mask) != 0 && matches(name)) return true;
    }
    return false;
  }

 private:
  int fd_;
  std::string held_;
  size_t at_ = 0;
};

bool is_temporary(const std::string& name) { return !name.empty() && name.front() == '.'; }

// ---- Interrupts --------------------------------------------------------------------

struct InterruptCase {
  int signal;
  int jobs;
};

class InterruptTest : public CliTest, public testing::WithParamInterface<InterruptCase> {};

// The signal comes while a temporary file exists: every file is whole, none is left
// half-done, and the count says how many were rewritten. With one job the signal comes
// during the second file, so the first is rewritten, and the files rewritten come first.
TEST_P(InterruptTest, StopsWithTheFilesWholeAndSaysHowManyWereRewritten) {
  const InterruptCase& c = GetParam();
  const std::string original = commented_program(4 << 20);
  const std::string result = filtered(original);
  RunOptions options;
  options.folder = dir_.string();
  // A loaded machine may let the child finish before the signal lands; that run shows
  // nothing of an interrupt (its files must still be whole) and is done again.
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 8) << "the child always finished before the signal came";
    for (int i = 0; i < 4; ++i) write("t/f" + std::to_string(i) + ".bas", original);
    FolderWatch watch(path("t"), IN_CREATE);
    Child child({"--in-place", "-j", std::to_string(c.jobs), "-r", "t"}, options);
    ASSERT_TRUE(child.started());
    const int wanted = c.jobs == 1 ? 2 : 1;
    int temporaries = 0;
    ASSERT_TRUE(watch.wait_for(child, IN_CREATE, [&](const std::string& n) {
      return is_temporary(n) && ++temporaries == wanted;
    }));
    child.send(c.signal);
    const RunResult r = child.finish();
    if (r.status == 0) {
      EXPECT_EQ(r.err, "");
      for (int i = 0; i < 4; ++i) ASSERT_EQ(read("t/f" + std::to_string(i) + ".bas"), result);
      continue;
    }
    EXPECT_EQ(r.status, 128 + c.signal) << r.err;
    size_t rewritten = 0;
    bool untouched_before = false;
    for (int i = 0; i < 4; ++i) {
      const std::string text = read("t/f" + std::to_string(i) + ".bas");
      EXPECT_TRUE(text == original || text == result) << "f" << i << " is half written";
      if (text == result) {
        ++rewritten;
        EXPECT_FALSE(c.jobs == 1 && untouched_before) << "f" << i << " rewritten after a gap";
      }
      untouched_before = untouched_before || text == original;
    }
    if (c.jobs == 1) {
      EXPECT_GE(rewritten, 1u);
    }
    const std::string count = std::to_string(rewritten) + (rewritten == 1 ? " file" : " files");
    EXPECT_EQ(r.err, "cutcomments: interrupted; " + count + " rewritten\n");
    EXPECT_EQ(names_in("t"),
              (std::vector<std::string>{"f0.bas", "f1.bas", "f2.bas", "f3.bas"}));
    return;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest,
                         testing::Values(InterruptCase{SIGINT, 1}, InterruptCase{SIGTERM, 1},
                                         InterruptCase{SIGHUP, 1}, InterruptCase{SIGINT, 4},
                                         InterruptCase{SIGTERM, 4}),
                         [](const testing::TestParamInfo<InterruptCase>& param_info) {
                           return std::string(sigabbrev_np(param_info.param.signal)) + "Jobs" +
                                  std::to_string(param_info.param.jobs);
                         });

// Blocked on a FIFO after the progress line was drawn: the signal wipes the line before
// the run says it was interrupted.
TEST_F(CliTest, InterruptClearsTheProgressLine) {
  for (int i = 0; i < 400; ++i) write("many/f" + std::to_string(i) + ".bas", kClean);
  ASSERT_EQ(mkfifo(path("fifo.bas").c_str(), 0644), 0);
  RunOptions options;
  options.folder = dir_.string();
  options.stderr_terminal = true;
  // Two jobs whatever the machine: the line is drawn and wiped the same way.
  Child child({"--check", "-j", "2", "-r", "many", "fifo.bas"}, options);
  if (!child.started()) GTEST_SKIP() << "no pseudo-terminal to be had";
  // The walk may not have reached fifo.bas yet when the 400th file is done: "400/400".
  ASSERT_TRUE(child.wait_for_err("400/40"));
  child.send(SIGINT);
  const RunResult r = child.finish();
  EXPECT_EQ(r.status, 128 + SIGINT);
  const size_t last = r.err.rfind("files");
  ASSERT_NE(last, std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(last + 5), "\r\033[Kcutcomments: interrupted\r\n");
}

// ---- Killed at any moment ----------------------------------------------------------

// SIGKILL after each thing the child does in the folder (opening and reading the file,
// creating, writing, closing and renaming the temporary file), up to a run that ends
// before its kill point comes: the file is always the original or the whole result. What
// the kills leave behind is reported by a later walk and removed with --clean. A child may
// finish between the event the kill waits for and the kill (a loaded machine): that run
// says nothing of where the sweep stands: the same point is tried again (a few times, so
// that a machine that always lags still ends the sweep).
TEST_F(CliTest, KilledAtAnyMomentTheFileIsWholeAndLeftoversAreCleaned) {
  const std::string original = commented_program(2 << 20);
  const std::string result = filtered(original);
  write("k/big.bas", original);
  RunOptions options;
  options.folder = dir_.string();
  bool completed = false;
  int kills = 0;
  int late = 0;  // kills at this point that came after the child had finished
  for (int events = 0; !completed && events < 100000;) {
    write("k/big.bas", original);
    FolderWatch watch(path("k"), IN_ALL_EVENTS);
    Child child({"--in-place", "-r", "k"}, options);
    ASSERT_TRUE(child.started());
    uint32_t mask;
    std::string name;
    int seen = 0;
    while (seen < events && watch.next(child, mask, name)) ++seen;
    child.send(SIGKILL);
    const RunResult r = child.finish();
    ASSERT_TRUE(r.status == 0 || r.status == 128 + SIGKILL) << r.status << ": " << r.err;
    completed = seen < events;  // the run ended with fewer events than the kill waited for
    if (completed) {
      EXPECT_EQ(r.status, 0) << r.err;
    }
    kills += r.status == 128 + SIGKILL ? 1 : 0;
    late = r.status == 0 && !completed ? late + 1 : 0;
    if (late == 0 || late == 8) {
      events += 1 + events / 8;
      late = 0;
    }
    const std::string text = read("k/big.bas");
    ASSERT_TRUE(text == original || text == result)
        << "after " << events << " events: " << text.size() << " bytes";
    for (const std::string& left : names_in("k")) {
      ASSERT_TRUE(left == "big.bas" || left.rfind(".big.bas.cc-", 0) == 0) << left;
    }
  }
  EXPECT_TRUE(completed);
  EXPECT_GE(kills, 10);

  write("k/.big.bas.cc-AbC123", "left by a run killed mid-write");
  write("k/.notes.txt.cc-AbC123", "not named for a file a walk takes");
  write("k/.old.bas.cutcomments-XyZ789", "the long form earlier versions used");
  std::vector<std::string> stale{".old.bas.cutcomments-XyZ789"};
  for (const std::string& left : names_in("k")) {
    if (left.rfind(".big.bas.cc-", 0) == 0) stale.push_back(left);
  }
  const RunResult report = run_here({"--check", "-r", "k"});
  EXPECT_EQ(report.status, 0) << report.err;
  for (const std::string& left : stale) {
    EXPECT_NE(report.err.find("k/" + left + ": a temporary file left by an interrupted run"),
              std::string::npos)
        << report.err;
  }
  EXPECT_EQ(std::count(report.err.begin(), report.err.end(), '\n'),
            static_cast<long>(stale.size()));
  const RunResult clean = run_here({"--in-place", "-r", "--clean", "k"});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(names_in("k"), (std::vector<std::string>{".notes.txt.cc-AbC123", "big.bas"}));
}

// With a file named before its folder is walked, a temporary file for it may be this run's
// own, in flight, when the walk lists the folder: it is neither reported nor removed.
TEST_F(CliTest, TheRunsOwnTemporaryFilesAreNotStale) {
  write("k/a.bas", kCommented);
  write("k/.a.bas.cc-AbC123", "as if in flight");
  write("k/.b.bas.cc-AbC123", "left by a run killed mid-write");
  const RunResult r = run_here({"--check", "-r", "--clean", "k/a.bas", "k"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "cutcomments: k/.b.bas.cc-AbC123: removed: a temporary file left by an "
                   "interrupted run\n");
  EXPECT_EQ(names_in("k"), (std::vector<std::string>{".a.bas.cc-AbC123", "a.bas"}));
}

// ---- Other programs at work on the same file ----------------------------------------

struct ChangeCase {
  const char* name;
  std::function<void(CliTest&)> change;  // done to "c/big.bas" while the child reads it
  bool walk;                             // the file is found by -r, not named
};

class ConcurrentChangeTest : public CliTest, public testing::WithParamInterface<ChangeCase> {};

// The child is stopped just after its first read of the file, the change is made, and the
// child goes on: the change must survive and nothing may be written through a link.
TEST_P(ConcurrentChangeTest, TheChangeStaysAndTheRunSaysSo) {
  const ChangeCase& c = GetParam();
  const std::string original = commented_program(8 << 20);
  RunOptions options;
  options.folder = dir_.string();
  // A loaded machine may run the child past its rename before the stop lands; that run
  // shows nothing and is done again.
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 5) << "the child was never stopped before it finished";
    write("c/big.bas", original);
    write("victim.bas", original);
    const timeval old_times[2] = {{1000000000, 0}, {1000000000, 0}};  // any change shows
    ASSERT_EQ(utimes(path("c/big.bas").c_str(), old_times), 0);
    const std::string before = fingerprint("c/big.bas");
    FolderWatch watch(path("c"), IN_ACCESS);
    Child child(c.walk ? std::vector<std::string>{"--in-place", "-r", "c"}
                       : std::vector<std::string>{"--in-place", "c/big.bas"},
                options);
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(
        watch.wait_for(child, IN_ACCESS, [](const std::string& n) { return n == "big.bas"; }));
    if (!child.stop() || fingerprint("c/big.bas") != before) continue;
    c.change(*this);
    const std::string changed = fingerprint("c/big.bas");
    ASSERT_NE(changed, before);
    child.send(SIGCONT);
    const RunResult r = child.finish();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "cutcomments: c/big.bas: changed while being treated; left as it is\n");
    EXPECT_EQ(fingerprint("c/big.bas"), changed);
    EXPECT_TRUE(read("victim.bas") == original) << "written through the link";
    EXPECT_EQ(names_in("c"), std::vector<std::string>{"big.bas"});
    return;
  }
}

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

const ChangeCase kChanges[] = {
    {"Appended",
     [](CliTest& t) { std::ofstream(t.path("c/big.bas"), std::ios::app) << "y = 2\n"; }, false},
    {"OverwrittenSameSize",
     [](CliTest& t) {
       const int fd = open(t.path("c/big.bas").c_str(), O_WRONLY);
       ASSERT_EQ(pwrite(fd, "y", 1, 0), 1);
       close(fd);
     },
     false},
    {"ReplacedByRename",
     [](CliTest& t) {
       t.write("c/new.tmp", "y = 2\n");
       ASSERT_EQ(rename(t.path("c/new.tmp").c_str(), t.path("c/big.bas").c_str()), 0);
     },
     false},
    // Were the link followed, the file outside the tree would be overwritten.
    {"SwappedForALinkInAWalk",
     [](CliTest& t) {
       ASSERT_EQ(symlink("../victim.bas", t.path("c/link.tmp").c_str()), 0);
       ASSERT_EQ(rename(t.path("c/link.tmp").c_str(), t.path("c/big.bas").c_str()), 0);
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConcurrentChangeTest, testing::ValuesIn(kChanges), CaseName());

// Both jobs are kept busy with big files while the walk lists w/sub and queues its file;
// then w/sub is swapped for a link to a folder outside. The queued file is reached from
// the named folder without following links, so it is refused and nothing outside changes.
TEST_F(CliTest, AFolderSwappedForALinkLeadsNoRewriteOutside) {
  const std::string big = commented_program(16 << 20);
  RunOptions options;
  options.folder = dir_.string();
  for (int attempt = 0;; ++attempt) {
    ASSERT_LT(attempt, 5) << "the jobs were never both busy when the folder was listed";
    std::filesystem::remove_all(path("w"));
    write("w/a.bas", big);
    write("w/b.bas", big);
    write("w/sub/z.bas", kCommented);
    write("outside/z.bas", kCommented);
    FolderWatch top(path("w"), IN_ACCESS | IN_MOVED_TO);
    FolderWatch sub(path("w/sub"), IN_CLOSE_NOWRITE | IN_OPEN);
    Child child({"--in-place", "-j", "2", "-r", "w"}, options);
    ASSERT_TRUE(child.started());
    int busy = 0;
    ASSERT_TRUE(top.wait_for(child, IN_ACCESS, [&](const std::string& n) {
      return (n == "a.bas" || n == "b.bas") && ++busy == 2;
    }));
    ASSERT_TRUE(
        sub.wait_for(child, IN_CLOSE_NOWRITE, [](const std::string& n) { return n.empty(); }));
    if (!child.stop() || sub.came(IN_OPEN, "z.bas") || top.came(IN_MOVED_TO, "a.bas") ||
        top.came(IN_MOVED_TO, "b.bas")) {
      continue;  // a job was free for the queued file before the swap
    }
    ASSERT_EQ(rename(path("w/sub").c_str(), path("w/sub.real").c_str()), 0);
    ASSERT_EQ(symlink("../outside", path("w/sub").c_str()), 0);
    child.send(SIGCONT);
    const RunResult r = child.finish();
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "cutcomments: w/sub/z.bas: a folder on its way is a symbolic link now; "
                     "not followed\n");
    EXPECT_EQ(read("outside/z.bas"), kCommented);
    EXPECT_EQ(read("w/sub.real/z.bas"), kCommented);
    EXPECT_TRUE(read("w/a.bas") == filtered(big));
    return;
  }
}

// ---- Owners and permissions, as an unprivileged user --------------------------------

struct OwnerCase {
  const char* name;
  mode_t mode;
  bool owned_by_root;  // else by the user the child runs as
  bool force;
  int status;
  const char* message;  // part of the one error line; empty: none
  mode_t mode_after;    // when rewritten
};

class OwnerTest : public CliTest, public testing::WithParamInterface<OwnerCase> {};

TEST_P(OwnerTest, RewrittenOnlyWhenOwnerAndPermissionsCanStay) {
  const OwnerCase& c = GetParam();
  if (c.owned_by_root && !running_as_root()) GTEST_SKIP() << "needs root to make the file";
  ASSERT_TRUE(share_folder()) << "no unprivileged user";
  write("a.bas", kCommented, c.mode);
  if (!c.owned_by_root) give_away("a.bas");
  ASSERT_EQ(chmod(path("a.bas").c_str(), c.mode), 0);  // chown takes setgid away
  const std::string before = fingerprint("a.bas");
  RunOptions options;
  options.unprivileged = true;
  options.folder = dir_.string();
  std::vector<std::string> args{"--in-place", "a.bas"};
  if (c.force) args.push_back("--force");
  const RunResult r = run_cutcomments(args, options);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(names_in(""), std::vector<std::string>{"a.bas"});
  if (c.status != 0) {
    EXPECT_EQ(fingerprint("a.bas"), before);
    EXPECT_EQ(r.err.rfind("cutcomments: a.bas: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    return;
  }
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read("a.bas"), filtered(kCommented));
  struct stat st;
  ASSERT_EQ(stat(path("a.bas").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, c.mode_after);
  uid_t uid;
  gid_t gid;
  ASSERT_TRUE(unprivileged_user(uid, gid));
  EXPECT_EQ(st.st_uid, uid);
}

void PrintTo(const OwnerCase& c, std::ostream* os) { *os << c.name; }

const OwnerCase kOwners[] = {
    {"OwnFileKeepsItsBits", 0640, false, false, 0, "", 0640},
    {"OwnFileKeepsSetuidSetgidAndSticky", 07750, false, false, 0, "", 07750},
    {"ReadOnlyFileInAWritableFolder", 0444, false, false, 2, "not writable", 0},
    {"SomeoneElsesFileInAWritableFolder", 0644, true, false, 2, "not writable", 0},
    {"OwnerCannotStay", 0666, true, false, 2, "cannot be kept; left as it is (--force", 0},
    {"OwnerCannotStayForcedLosesSetgid", 02666, true, true, 0, "", 0666},
};

INSTANTIATE_TEST_SUITE_P(Cases, OwnerTest, testing::ValuesIn(kOwners), CaseName());

TEST_F(CliTest, HardLinkedFileIsLeftUnlessForced) {
  write("a.bas", kCommented);
  ASSERT_EQ(link(path("a.bas").c_str(), path("b.bas").c_str()), 0);
  const RunResult refused = run_here({"--in-place", "a.bas"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "cutcomments: a.bas: has 2 hard links, whose other names would keep the comments; "
            "left as it is (--force rewrites this name)\n");
  EXPECT_EQ(read("a.bas"), kCommented);

  const RunResult forced = run_here({"--in-place", "--force", "a.bas"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(read("a.bas"), filtered(kCommented));
  EXPECT_EQ(read("b.bas"), kCommented);
}

TEST_F(CliTest, ExtendedAttributesAreCopied) {
  write("a.bas", kCommented);
  const char value[] = "kept";
  if (setxattr(path("a.bas").c_str(), "user.cutcomments", value, 4, 0) != 0) {
    GTEST_SKIP() << "no user attributes on this file system";
  }
  const RunResult r = run_here({"--in-place", "a.bas"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read("a.bas"), filtered(kCommented));
  char got[16] = {};
  EXPECT_EQ(getxattr(path("a.bas").c_str(), "user.cutcomments", got, sizeof got), 4);
  EXPECT_STREQ(got, value);
}

// A file capability may be set only with CAP_SETFCAP: a user's rewrite cannot carry it, and
// says so by name, but the file is still rewritten.
TEST_F(CliTest, AnAttributeThatCannotBeCopiedIsNamed) {
  if (!running_as_root()) GTEST_SKIP() << "needs root to set a file capability";
  ASSERT_TRUE(share_folder()) << "no unprivileged user";
  write("a.bas", kCommented, 0644);
  give_away("a.bas");
  vfs_cap_data capability{};
  capability.magic_etc = VFS_CAP_REVISION_2;
  capability.data[0].permitted = 1u << CAP_NET_RAW;
  if (setxattr(path("a.bas").c_str(), "security.capability", &capability, sizeof capability,
               0) != 0) {
    GTEST_SKIP() << "no file capabilities here: " << std::strerror(errno);
  }
  RunOptions options;
  options.unprivileged = true;
  options.folder = dir_.string();
  const RunResult r = run_cutcomments({"--in-place", "a.bas"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("cutcomments: a.bas: cannot copy the extended attribute "
                        "security.capability: ", 0), 0u) << r.err;
  EXPECT_EQ(read("a.bas"), filtered(kCommented));
}

// ---- Names -------------------------------------------------------------------------

TEST_F(CliTest, NamesUpToTheLimitAreRewritten) {
  for (const size_t length : {236u, 250u, 255u}) {
    const std::string name = std::string(length - 4, 'n') + ".bas";
    write(name, kCommented);
    const RunResult r = run_here({"--in-place", name});
    EXPECT_EQ(r.status, 0) << length << ": " << r.err;
    EXPECT_EQ(read(name), filtered(kCommented)) << length;
    EXPECT_EQ(names_in(""), std::vector<std::string>{name});
    std::filesystem::remove(path(name));
  }
  const std::string multibyte = std::string(240, 'n') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9.bas";
  write(multibyte, kCommented);
  EXPECT_EQ(run_here({"--in-place", multibyte}).status, 0);
}

TEST_F(CliTest, ControlBytesInNamesAreEscaped) {
  const std::string name = "x\033[31m\n\\.bas";
  write(name, kCommented);
  const std::string bytes = std::to_string(sizeof kCommented - 1 - filtered(kCommented).size());
  const RunResult check = run_here({"--check", name, "gone\033]0;title\a.bas"});
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.out, "x\\x1b[31m\\n\\\\.bas: " + bytes + " bytes would go\n");
  EXPECT_EQ(check.err.rfind("cutcomments: gone\\x1b]0;title\\x07.bas: cannot open", 0), 0u)
      << check.err;
  EXPECT_EQ(run_here({"--check", "caf\xc3\xa9\xc2\x9b.bas"}).err.find("caf\xc3\xa9\\xc2\\x9b"),
            std::string("cutcomments: ").size());
}

TEST_F(CliTest, AFileNamedTwiceIsTreatedOnce) {
  write("d/a.bas", kCommented);
  std::filesystem::create_symlink("a.bas", path("d/link.bas"));
  const RunResult r = run_here({"--check", "d/a.bas", "./d/a.bas", "d/link.bas", "d//a.bas"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_EQ(r.out.rfind("d/a.bas: ", 0), 0u);
  const RunResult walked = run_here({"--check", "-r", "d", "d/a.bas"});
  EXPECT_EQ(std::count(walked.out.begin(), walked.out.end(), '\n'), 1) << walked.out;
}

// A hard link is another name a walk meets: the first name met is the one reported,
// however many jobs there are and whichever of them opens its file first; also where one
// job's diff, longer than it holds, goes out as it is made.
TEST_F(CliTest, AHardLinkAWalkMeetsIsTreatedOnce) {
  write("d/a.bas", commented_program(1 << 20));
  ASSERT_EQ(link(path("d/a.bas").c_str(), path("d/b.bas").c_str()), 0);
  const auto names = [](const RunResult& r) {
    return std::to_string(r.status) + (r.out.find("d/a.bas") != std::string::npos ? " a" : "") +
           (r.out.find("d/b.bas") != std::string::npos ? " b" : "");
  };
  for (const std::string mode : {"--check", "--diff"}) {
    for (const char* jobs : {"-j1", "-j4"}) {
      EXPECT_EQ(names(run_here({mode, jobs, "-r", "d"})), "1 a") << mode << " " << jobs;
      EXPECT_EQ(names(run_here({mode, jobs, "d/b.bas", "-r", "d"})), "1 b")
          << mode << " " << jobs;
    }
  }
}

// ---- Reading and reporting as the run goes ------------------------------------------

// The zero byte is refused as soon as it is read, while the pipe is still open.
TEST_F(CliTest, ZeroByteIsRefusedWhileReading) {
  Child child({});
  ASSERT_TRUE(child.started());
  child.write_input(std::string("a = 1 ' c\n\0more", 15));
  ASSERT_TRUE(child.wait_for_err("\n"));
  const RunResult r = child.finish();
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "cutcomments: -: holds a zero byte (at offset 10); not a text file?\n");
}

// A file's line is out before the run waits on the next one (here a FIFO no one writes).
TEST_F(CliTest, EachReportIsOutBeforeTheNextFile) {
  write("a.bas", kCommented);
  ASSERT_EQ(mkfifo(path("f.bas").c_str(), 0644), 0);
  RunOptions options;
  options.folder = dir_.string();
  // With one job the run itself waits in the FIFO's opening, with a's line printed.
  for (const char* jobs : {"-j1", "-j2"}) {
    Child child({"--check", jobs, "a.bas", "f.bas"}, options);
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.wait_for_out("a.bas: ")) << jobs;
    std::ofstream(path("f.bas")) << "' c\n";  // lets the child go on
    const RunResult r = child.finish();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("f.bas: 3 bytes would go\n"), std::string::npos) << r.out;
  }
}

}  // namespace
