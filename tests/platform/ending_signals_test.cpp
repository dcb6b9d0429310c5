// EndingSignals: SIGTERM, SIGHUP and SIGINT from outside run the action
// (switching the lamps off) on the watching thread, then the terminal is put
// back by the thread that owns it, which writes nothing more, and the
// program still ends by the signal.
#include "platform/ending_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/terminal_restore.h"
#include "support/pty.h"

namespace garland {
namespace {

using testing::Pty;

void say(int fd, const char* text) {
  [[maybe_unused]] const ssize_t n = write(fd, text, std::strlen(text));
}

// In a child: the terminal in raw modes with its restore, the watcher, and
// a main thread that draws "." until the end; `sig` comes from outside (the
// parent). With `withTerminal` false there is no terminal to restore.
// Returns the child's wait status.
int runChild(const Pty& pty, int sig, bool withTerminal) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    close(ready[0]);
    EndingSignals::block();
    termios saved{};
    tcgetattr(pty.slave, &saved);
    std::optional<TerminalRestore> restore;
    if (withTerminal) {
      restore.emplace(pty.slave, saved, "<restored>");
      termios raw = saved;
      cfmakeraw(&raw);
      tcsetattr(pty.slave, TCSANOW, &raw);
    }
    const EndingSignals watcher([&] {
      usleep(20000);  // as long as olad may take to confirm
      say(pty.slave, "<lamps off>");
    });
    say(ready[1], "r");
    for (;;) {
      say(pty.slave, ".");
      usleep(200);
    }
  }
  close(ready[1]);
  char byte = 0;
  [[maybe_unused]] const ssize_t n = read(ready[0], &byte, 1);
  close(ready[0]);
  usleep(5000);
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(EndingSignalsTest, TheLampsGoOffThenTheTerminalIsPutBackAndTheSignalEndsTheProgram) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    Pty pty;
    ASSERT_GE(pty.master, 0);
    const int status = runChild(pty, sig, true);
    ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << " status " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << strsignal(sig);
    const std::string out = pty.output();
    const auto off = out.find("<lamps off>");
    const auto restored = out.find("<restored>");
    ASSERT_NE(off, std::string::npos) << strsignal(sig) << ": " << out;
    ASSERT_NE(restored, std::string::npos) << strsignal(sig) << ": " << out;
    EXPECT_LT(off, restored) << strsignal(sig);
    // The main thread drew until the restore, and nothing after it.
    EXPECT_NE(out.find('.'), std::string::npos) << strsignal(sig);
    EXPECT_EQ(out.find('.', restored), std::string::npos) << strsignal(sig) << ": " << out;
    EXPECT_TRUE(pty.slaveIsCooked()) << strsignal(sig) << ": the cooked modes are back";
  }
}

TEST(EndingSignalsTest, WithoutATerminalTheLampsStillGoOffAndTheSignalEndsTheProgram) {
  Pty pty;
  ASSERT_GE(pty.master, 0);
  const int status = runChild(pty, SIGTERM, false);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  const std::string out = pty.output();
  EXPECT_NE(out.find("<lamps off>"), std::string::npos) << out;
  EXPECT_EQ(out.find("<restored>"), std::string::npos) << out;
}

}  // namespace
}  // namespace garland
