// Terminal restore: ending signals put the terminal back and still end the
// program with that signal; a resize only wakes the pipe; a stop from
// outside stops the program, the terminal put back, only where it can be
// continued, and the continue sets the terminal up again.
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
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM, SIGRTMIN + 1, SIGSEGV,
                        SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGRTMIN}) {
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

// How a child meets SIGTSTP while it has the terminal.
struct StopCase {
  const char* name;
  const char* whileStopped;  // the output up to the stop
  const char* afterwards;    // the output after the continue
  bool ownSession;           // a session of its own (a tmux pane): nobody can continue it
  bool ignoredAtStart;       // SIGTSTP was ignored when it started
  bool disarmed;             // the terminal is being put back in the ordinary way
  bool stops;
  bool repaint;  // the whole screen is to be repainted afterwards
};

constexpr int kModesNotRaw = 1;
constexpr int kRepaintAsked = 2;

// In a child in a group of its own (a job of the test, which is in the same
// session) or in a session of its own: take over the terminal (raw modes),
// take SIGTSTP, then write "<screen>". The child's exit status says whether
// the raw modes were in force afterwards and whether a repaint was asked.
pid_t startChildTakingAStop(const Pty& pty, const StopCase& c) {
  const pid_t pid = fork();
  if (pid == 0) {
    if ((c.ownSession ? setsid() : setpgid(0, 0)) < 0) _exit(99);
    if (c.ignoredAtStart) signal(SIGTSTP, SIG_IGN);
    termios saved{};
    tcgetattr(pty.slave, &saved);
    TerminalWriter writer(pty.slave);
    TerminalRestore restore(writer, saved, "<restored>", "<set up>");
    termios raw = saved;
    cfmakeraw(&raw);
    tcsetattr(pty.slave, TCSANOW, &raw);
    if (c.disarmed) restore.disarm();
    raise(SIGTSTP);
    writer.write("<screen>");
    termios now{};
    tcgetattr(pty.slave, &now);
    const bool rawAgain = (now.c_lflag & ICANON) == 0 && (now.c_lflag & ECHO) == 0;
    _exit((rawAgain ? 0 : kModesNotRaw) | (restore.resizePending() ? kRepaintAsked : 0));
  }
  return pid;
}

TEST(TerminalRestoreTest, AStopTakesOnlyWhereTheProgramCanBeContinued) {
  const StopCase cases[] = {
      {"a job under job control", "<restored>", "<set up><screen>", false, false, false, true,
       true},
      {"the leader of its own session", "", "<screen>", true, false, false, false, false},
      {"ignored by whoever started it", "", "<screen>", false, true, false, false, false},
      {"while the terminal is put back in the ordinary way", "", "<screen>", false, false, true,
       true, true},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    ASSERT_GE(pty.master, 0);
    const pid_t pid = startChildTakingAStop(pty, c);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_EQ(WIFSTOPPED(status), c.stops) << "status " << status;
    if (c.stops) {
      EXPECT_EQ(WSTOPSIG(status), SIGTSTP);
      EXPECT_EQ(pty.output(), c.whileStopped);
      // The restore's modes come back with its bytes; without them the
      // program's stay.
      EXPECT_EQ(pty.slaveIsCooked(), std::string(c.whileStopped) == "<restored>");
      kill(pid, SIGCONT);
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status) & kModesNotRaw, 0) << "the program's modes afterwards";
    EXPECT_EQ((WEXITSTATUS(status) & kRepaintAsked) != 0, c.repaint);
    EXPECT_EQ(pty.output(), c.afterwards);
  }
}

void otherStopHandler(int) {}

TEST(TerminalRestoreTest, TheStopHandlerLastsAsLongAsTheRestore) {
  struct sigaction before {};
  before.sa_handler = otherStopHandler;
  sigemptyset(&before.sa_mask);
  struct sigaction original {};
  sigaction(SIGTSTP, &before, &original);
  {
    termios none{};
    TerminalWriter nowhere(-1);
    const TerminalRestore restore(nowhere, none, "");
    struct sigaction during {};
    sigaction(SIGTSTP, nullptr, &during);
    EXPECT_NE(during.sa_handler, otherStopHandler);
    EXPECT_NE(during.sa_handler, SIG_DFL);
  }
  struct sigaction after {};
  sigaction(SIGTSTP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, otherStopHandler) << "the previous handler is back";
  sigaction(SIGTSTP, &original, nullptr);
}

TEST(TerminalRestoreTest, OnlyOneAtATime) {
  termios none{};
  TerminalWriter nowhere(-1);
  TerminalRestore first(nowhere, none, "");
  EXPECT_THROW(TerminalRestore(nowhere, none, ""), std::logic_error);
}

}  // namespace
}  // namespace garland
