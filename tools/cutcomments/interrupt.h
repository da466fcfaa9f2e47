#pragma once
// SIGINT, SIGTERM and SIGHUP during a run over many files: the handler only records the
// signal and removes the temporary files being written, whose names were put in a fixed
// table before each was created; the run sees the signal between its steps and stops.
#include <cstddef>
#include <functional>

namespace cutcomments {

// Installs the handlers, with one temporary-file slot for each of `workers` threads that
// may write at the same time. Called once, before any file is treated.
void catch_interrupts(size_t workers);

// Runs `start` with the interrupt signals blocked, so that the threads it makes leave them
// to the calling thread (whose waits they then end).
void without_interrupts(const std::function<void()>& start);

// The signal that asked the run to stop, or 0.
int interrupt_signal();

// Waits until `fd` (a pipe, a FIFO, a terminal) can be read without blocking: true, or false
// once the run is interrupted. A signal that lands just before the wait is not lost: the
// handler also makes a pipe readable that the wait watches beside `fd`, whichever thread it
// ran on. Without catch_interrupts it only waits for `fd`.
bool wait_readable(int fd);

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
