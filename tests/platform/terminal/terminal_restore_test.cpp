// Terminal restore: ending signals put the terminal back and still end the
// program with that signal; a resize only wakes the pipe.
#include "platform/terminal/terminal_restore.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "support/pty.h"

namespace garland {
namespace {

using testing::Pty;

// In a child: take over the terminal (raw modes), then end by `sig`.
// Returns the wait status of the child.
int runChildEndingBy(const Pty& pty, int sig, bool disarm) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    termios saved{};
    tcgetattr(pty.slave, &saved);
    TerminalWriter writer(pty.slave);
    TerminalRestore restore(writer, saved, "<restored>");
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(pty.slave, TCSANOW, &raw);
    if (disarm) restore.disarm();
    raise(sig);
    _exit(99);  // not reached: the signal ends the child
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(TerminalRestoreTest, EndingSignalsRestoreTheTerminalAndEndWithTheSignal) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    SCOPED_TRACE(sigdescr_np(sig));
    Pty pty;
    ASSERT_GE(pty.master, 0);
    const int status = runChildEndingBy(pty, sig, false);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_NE(pty.output().find("<restored>"), std::string::npos);
    EXPECT_TRUE(pty.slaveIsCooked()) << "the cooked modes are back";
  }
}

TEST(TerminalRestoreTest, DisarmedRestoreLeavesTheTerminalAlone) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  const int status = runChildEndingBy(pty, SIGTERM, true);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(pty.output().find("<restored>"), std::string::npos);
}

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

void otherResizeHandler(int) {}

TEST(TerminalRestoreTest, ResizeSetsTheFlagAndWakesThePipe) {
  struct sigaction before {};
  before.sa_handler = otherResizeHandler;
  sigemptyset(&before.sa_mask);
  struct sigaction original {};
  sigaction(SIGWINCH, &before, &original);
  {
    termios none{};
    TerminalWriter nowhere(-1);
    TerminalRestore restore(nowhere, none, "");
    EXPECT_FALSE(restore.resizePending());
    EXPECT_FALSE(readable(restore.resizeFd()));
    raise(SIGWINCH);
    raise(SIGWINCH);
    EXPECT_TRUE(restore.resizePending());
    EXPECT_TRUE(readable(restore.resizeFd()));
    EXPECT_TRUE(restore.takeResize());
    EXPECT_FALSE(restore.resizePending());
    EXPECT_FALSE(readable(restore.resizeFd())) << "both wake-ups are drained";
    EXPECT_FALSE(restore.takeResize());
  }
  struct sigaction after {};
  sigaction(SIGWINCH, nullptr, &after);
  EXPECT_EQ(after.sa_handler, otherResizeHandler) << "the previous handler is back";
  sigaction(SIGWINCH, &original, nullptr);
}

// After a stop (SIGTSTP from outside) the shell has used the screen: the
// continue signal must lead to a full repaint, as a resize does.
TEST(TerminalRestoreTest, ContinueAfterAStopWakesThePipeLikeAResize) {
  struct sigaction original {};
  sigaction(SIGCONT, nullptr, &original);
  {
    termios none{};
    TerminalWriter nowhere(-1);
    TerminalRestore restore(nowhere, none, "");
    EXPECT_FALSE(restore.resizePending());
    raise(SIGCONT);
    EXPECT_TRUE(restore.resizePending());
    EXPECT_TRUE(readable(restore.resizeFd()));
    EXPECT_TRUE(restore.takeResize());
    EXPECT_FALSE(readable(restore.resizeFd()));
  }
  struct sigaction after {};
  sigaction(SIGCONT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, original.sa_handler) << "the previous handler is back";
}

TEST(TerminalRestoreTest, OnlyOneAtATime) {
  termios none{};
  TerminalWriter nowhere(-1);
  TerminalRestore first(nowhere, none, "");
  EXPECT_THROW(TerminalRestore(nowhere, none, ""), std::logic_error);
}

}  // namespace
}  // namespace garland
