#pragma once
// SIGINT, SIGTERM and SIGHUP during a run over many files: the handler only records the
// signal and removes the temporary files being written, whose names were put in a fixed
// table before each was created; the run sees the signal between its steps and stops.
#include <cstddef>

namespace cutcomments {

// Installs the handlers, with one temporary-file slot for each of `workers` threads that
// may write at the same time. Called once, before any file is treated.
void catch_interrupts(size_t workers);

// The signal that asked the run to stop, or 0.
int interrupt_signal();

// What a wait on a file came to.
enum class Waited { readable, interrupted, timed_out };

// Waits until `fd` (a pipe, a FIFO, a terminal) can be read without blocking, the run is
// interrupted, or `timeout_ms` milliseconds have passed (-1: no limit). A signal that lands
// just before the wait is not lost: the handler also makes a pipe readable that the wait
// watches beside `fd`, whichever thread it ran on. So the threads that block the signals are
// woken as well as the one that took it. Without catch_interrupts it only waits for `fd`.
// A poll that fails says nothing of the file: readable, and the read that follows tells.
Waited wait_for(int fd, int timeout_ms);

// wait_for without a limit: true when `fd` can be read, false once the run is interrupted.
inline bool wait_readable(int fd) { return wait_for(fd, -1) != Waited::interrupted; }

// After a write that failed: where it failed on a pipe no one reads any longer (EPIPE),
// sends SIGPIPE to the process. The engine's crew, where output is written, blocks every
// signal, so the write's own SIGPIPE is lost; sent to the process, it lands on the thread
// that takes signals and ends the run as it ends a program writing there, unless SIGPIPE is
// ignored (then the failed write is reported as before).
void pass_on_broken_pipe();

// Ends the process as `signal` ends it by default, so that a shell sees the interrupt
// (status 128 + the signal) and stops a loop it was running.
[[noreturn]] void die_of(int signal);

// Puts `path` into `slot` so that an interrupt from now on removes it, before the file is
// created. False, with nothing stored, when the run is already interrupted. Without
// catch_interrupts there is nothing to record and it only tells whether to go on.
bool arm_temporary(size_t slot, const char* path);

// The temporary file of `slot` is gone or renamed: an interrupt leaves that name alone.
void disarm_temporary(size_t slot);

}  // namespace cutcomments
