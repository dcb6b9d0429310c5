// EndingSignals: every signal from outside whose default action ends the
// program reaches the end action, with the signal, on the watching thread
// while the main thread goes on; an action that returns leaves the end to
// the signal itself. SIGPIPE and SIGXFSZ only fail their write.
#include "platform/process/ending_signals.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/pty.h"
#include "support/signalled_child.h"
#include "support/under_emulator.h"

namespace garland {
namespace {

using testing::kUnderTheEmulator;

using testing::Pty;

void say(int fd, const std::string& text) {
  [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
}

// In a child: the watcher, and a main thread that writes "." until the end;
// `sig` comes from outside (the parent). The action names the signal it got
// and whether it ran on the main thread. Returns the child's wait status.
int runChild(const Pty& pty, int sig) {
  return testing::endedFromOutside(pty.slave, sig, [&](const auto& drawUntilTheEnd) {
    EndingSignals::block();
    const pthread_t mainThread = pthread_self();
    const EndingSignals watcher([&](int got) {
      say(pty.slave, "<end by " + std::to_string(got) +
                         (pthread_equal(mainThread, pthread_self()) != 0 ? " on main>" : ">"));
    });
    drawUntilTheEnd();
  });
}

TEST(EndingSignalsTest, TheActionGetsTheSignalOnItsOwnThreadAndTheSignalEndsTheProgram) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                        SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT, SIGRTMIN + 1, SIGRTMAX}) {
    // A cross build's emulator keeps the last real-time signal for itself.
    if (sig == SIGRTMAX && kUnderTheEmulator) continue;
    SCOPED_TRACE(sigdescr_np(sig));
    Pty pty;
    ASSERT_GE(pty.master, 0);
    const int status = runChild(pty, sig);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    const std::string out = pty.output();
    const std::string ended = "<end by " + std::to_string(sig) + ">";
    EXPECT_NE(out.find(ended), std::string::npos) << out;
    EXPECT_NE(out.find('.'), std::string::npos) << "the main thread ran";
  }
}

// Once the watcher is gone, the signals are no longer held back in the
// thread that made it: one that comes takes its ordinary course.
TEST(EndingSignalsTest, AfterTheWatcherTheSignalTakesItsOrdinaryCourse) {
  const pid_t pid = fork();
  if (pid == 0) {
    EndingSignals::block();
    {
      const EndingSignals watcher([](int) { _exit(3); });
    }
    raise(SIGTERM);
    _exit(99);  // not reached
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

// A closed pipe and the file-size limit fail the write with their error;
// the program goes on.
TEST(EndingSignalsTest, AClosedPipeAndTheFileSizeLimitOnlyFailTheWrite) {
  const pid_t pid = fork();
  if (pid == 0) {
    EndingSignals::block();
    int pipeFds[2];
    if (pipe(pipeFds) != 0) _exit(10);
    close(pipeFds[0]);
    if (write(pipeFds[1], "x", 1) != -1 || errno != EPIPE) _exit(11);
    char name[] = "/tmp/garland-fsize-XXXXXX";
    const int file = mkstemp(name);
    if (file < 0) _exit(12);
    unlink(name);
    const rlimit small{16, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(13);
    if (write(file, "0123456789abcdefXYZ", 19) != 16) _exit(14);  // up to the limit
    if (write(file, "XYZ", 3) != -1 || errno != EFBIG) _exit(15);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace garland
