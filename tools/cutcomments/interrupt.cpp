#include "interrupt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace cutcomments {
namespace {

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

// A name is written only while `armed` is false and only after the writer saw no signal,
// and the handler records the signal before it reads any slot: so whatever the handler
// reads from an armed slot is a whole name (see arm_temporary).
struct Slot {
  std::atomic<bool> armed{false};
  char path[PATH_MAX];
};

std::atomic<int> g_signal{0};
Slot* g_slots = nullptr;
size_t g_slot_count = 0;
int g_stop_pipe[2] = {-1, -1};  // the handler writes a byte: readable from then on

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void remove_armed_temporaries() {
  for (size_t i = 0; i < g_slot_count; ++i) {
    if (g_slots[i].armed.load()) ::unlink(g_slots[i].path);
  }
}

extern "C" void on_interrupt(int signal) {
  const int saved_errno = errno;
  int none = 0;
  const bool first = g_signal.compare_exchange_strong(none, signal);
  if (g_stop_pipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_stop_pipe[1], &byte, 1);
  }
  remove_armed_temporaries();
  // A second signal means the run did not stop soon enough (a stuck disk, a huge file in
  // the engine): nothing half written is left behind, so the default action may end it.
  if (!first) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  }
  errno = saved_errno;
}

}  // namespace

void catch_interrupts(size_t workers) {
  g_slots = new Slot[workers];  // lives as long as the process: the handler may read it
  g_slot_count = workers;
  if (::pipe2(g_stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_stop_pipe[0] = g_stop_pipe[1] = -1;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  for (const int s : kSignals) sigaddset(&action.sa_mask, s);
  action.sa_flags = 0;  // no SA_RESTART: a read from a stalled pipe returns, and sees the flag
  for (const int s : kSignals) ::sigaction(s, &action, nullptr);
}

int interrupt_signal() { return g_signal.load(); }

Waited wait_for(int fd, int timeout_ms) {
  pollfd watched[2] = {{fd, POLLIN, 0}, {g_stop_pipe[0], POLLIN, 0}};
  const nfds_t count = g_stop_pipe[0] >= 0 ? 2 : 1;
  while (interrupt_signal() == 0) {
    // A signal taken on this thread ends the poll early: the wait then goes on for the
    // whole time again, which a caller waiting for a deadline puts up with.
    const int ready = ::poll(watched, count, timeout_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Waited::timed_out;
    if (ready < 0 || count == 1 || watched[1].revents == 0) return Waited::readable;
  }
  return Waited::interrupted;
}

void pass_on_broken_pipe() {
  if (errno == EPIPE) ::kill(::getpid(), SIGPIPE);
}

void die_of(int signal) {
  remove_armed_temporaries();
  ::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // only if the signal was ignored from the start
}

bool arm_temporary(size_t slot, const char* path) {
  if (g_signal.load() != 0) return false;
  if (slot >= g_slot_count) return true;
  Slot& s = g_slots[slot];
  // Not armed, and no signal seen after disarming: a handler from now on skips this slot
  // until it is armed again, so the name can be written without being read half-made.
  std::strncpy(s.path, path, sizeof s.path - 1);
  s.path[sizeof s.path - 1] = '\0';
  s.armed.store(true);
  if (g_signal.load() == 0) return true;
  s.armed.store(false);
  return false;
}

void disarm_temporary(size_t slot) {
  if (slot < g_slot_count) g_slots[slot].armed.store(false);
}

}  // namespace cutcomments
