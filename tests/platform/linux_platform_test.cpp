// The end of the program on a signal from outside, as the Linux platform
// wires it: an ending signal (SIGTERM, SIGHUP, SIGINT and the rest)
// switches the lamps off on the watching thread (and waits for their
// delivery), then the terminal is put back by the
// thread that owns it, which writes nothing more, and the program still
// ends by the signal.
#include "platform/linux_platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/lamps/switch_off_guard.h"
#include "platform/process/ending_signals.h"
#include "platform/terminal/terminal_restore.h"
#include "support/pty.h"
#include "support/signalled_child.h"
#include "support/under_emulator.h"

namespace garland {
namespace {

using testing::kUnderTheEmulator;

using testing::Pty;

void say(int fd, const char* text) {
  [[maybe_unused]] const ssize_t n = write(fd, text, std::strlen(text));
}

// A lamp output that tells the terminal when its lamps-off byte is
// delivered, after as long as olad may take to confirm it.
class SayingOutput final : public PortOutput {
 public:
  explicit SayingOutput(int fd) : fd_(fd) {}
  void writeData(PortIndex, std::uint8_t byte) override { lit_ = byte != 0; }
  void awaitDelivery(std::chrono::milliseconds) override {
    usleep(20000);
    if (!lit_) say(fd_, "<lamps off>");
  }

 private:
  int fd_;
  bool lit_ = false;
};

// In a child: the terminal in raw modes with its restore, the watcher, and
// a main thread that draws "." until the end; `sig` comes from outside (the
// parent). With `withTerminal` false there is no terminal to restore.
// Returns the child's wait status.
int runChild(const Pty& pty, int sig, bool withTerminal) {
  return testing::endedFromOutside(pty.slave, sig, [&](const auto& drawUntilTheEnd) {
    EndingSignals::block();
    termios saved{};
    tcgetattr(pty.slave, &saved);
    TerminalWriter writer(pty.slave);
    std::optional<TerminalRestore> restore;
    if (withTerminal) {
      restore.emplace(writer, saved, "<restored>");
      termios raw = saved;
      cfmakeraw(&raw);
      tcsetattr(pty.slave, TCSANOW, &raw);
    }
    SayingOutput output(pty.slave);
    SwitchOffGuard guard(output);
    guard.writeData(PortIndex::all()[0], 0x0F);
    const EndingSignals watcher([&](int got) { endWithTheLampsOff(guard, got); });
    drawUntilTheEnd();
  });
}

TEST(EndWithTheLampsOffTest, TheLampsGoOffThenTheTerminalIsPutBackAndTheSignalEndsTheProgram) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGXCPU, SIGRTMAX}) {
    // A cross build's emulator keeps the last real-time signal for itself.
    if (sig == SIGRTMAX && kUnderTheEmulator) continue;
    SCOPED_TRACE(sigdescr_np(sig));
    Pty pty;
    ASSERT_GE(pty.master, 0);
    const int status = runChild(pty, sig, true);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    const std::string out = pty.output();
    const auto off = out.find("<lamps off>");
    const auto restored = out.find("<restored>");
    ASSERT_NE(off, std::string::npos) << out;
    ASSERT_NE(restored, std::string::npos) << out;
    EXPECT_LT(off, restored);
    // The main thread drew until the restore, and nothing after it.
    EXPECT_NE(out.find('.'), std::string::npos);
    EXPECT_EQ(out.find('.', restored), std::string::npos) << out;
    EXPECT_TRUE(pty.slaveIsCooked()) << "the cooked modes are back";
  }
}

TEST(EndWithTheLampsOffTest, WithoutATerminalTheLampsStillGoOffAndTheSignalEndsTheProgram) {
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
