// endedFromOutside: the ending of a program by a signal from outside, in a
// forked child. The child sets itself up (`setUp`), tells the parent it is
// ready, then draws "." on `drawFd` every 0.2 ms until the end; the parent
// then sends `sig`. Returns the child's wait status (-1 when no child could
// be made). No core file is written.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace garland::testing {

// `setUp` runs in the child; what it builds lives until the child ends, so
// it calls `drawUntilTheEnd` itself once it is ready, and never returns.
inline int endedFromOutside(
    int drawFd, int sig,
    const std::function<void(const std::function<void()>& drawUntilTheEnd)>& setUp) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::close(ready[0]);
    setUp([&] {
      [[maybe_unused]] const ssize_t told = ::write(ready[1], "r", 1);
      for (;;) {
        [[maybe_unused]] const ssize_t drawn = ::write(drawFd, ".", 1);
        ::usleep(200);
      }
    });
    ::_exit(99);  // not reached: the signal ends the child
  }
  ::close(ready[1]);
  char byte = 0;
  [[maybe_unused]] const ssize_t n = ::read(ready[0], &byte, 1);
  ::close(ready[0]);
  ::usleep(5000);
  ::kill(pid, sig);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace garland::testing
