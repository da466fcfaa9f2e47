// The wait on a pipe or FIFO ends once the run is interrupted, whichever thread the signal
// was handled on: the wait does not rely on its own system call being interrupted, which a
// signal that lands just before it, or on another thread, never does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "interrupt.h"
#include "temp_folder.h"

namespace {

class InterruptWait : public TempFolderTest {};

// In a child process (the handlers and the signal stay for the rest of a process): the
// signal is handled on a thread of its own while the main thread waits on a FIFO no one
// writes. A wait that hangs is ended by the alarm, and the test fails.
TEST_F(InterruptWait, EndsWhenAnotherThreadTookTheSignal) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        alarm(5);
        cutcomments::catch_interrupts(1);
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) std::_Exit(3);
        sigset_t interrupts;
        sigemptyset(&interrupts);
        sigaddset(&interrupts, SIGINT);
        pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);  // only the other thread takes it
        std::thread other([&] {
          pthread_sigmask(SIG_UNBLOCK, &interrupts, nullptr);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          pthread_kill(pthread_self(), SIGINT);
        });
        const bool readable = cutcomments::wait_readable(fd);
        other.join();
        std::_Exit(!readable && cutcomments::interrupt_signal() == SIGINT ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
