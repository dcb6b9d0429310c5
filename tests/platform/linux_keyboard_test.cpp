// LinuxKeyboard away from a virtual console: the terminal's keypad mode.
#include "platform/linux_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace garland {
namespace {

TEST(LinuxKeyboard, OutsideAVirtualConsoleAsksTheTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int calls = 0;
  LinuxKeyboard keyboard([&calls] { ++calls; }, fds[0]);
  keyboard.setNumLock();
  EXPECT_EQ(calls, 1);
  keyboard.setNumLock();
  EXPECT_EQ(calls, 2);
  close(fds[0]);
  close(fds[1]);
}

TEST(LinuxKeyboard, WithoutEitherNothingHappens) {
  LinuxKeyboard keyboard(nullptr, -1);
  keyboard.setNumLock();  // no console, no terminal: no effect and no crash
  int calls = 0;
  LinuxKeyboard withFallback([&calls] { ++calls; }, -1);
  withFallback.setNumLock();
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace garland
