// LinuxKeyboard away from a virtual console: the terminal's keypad mode.
#include "platform/terminal/linux_keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace garland {
namespace {

class CountingKeypad final : public NumericKeypad {
 public:
  void setNumericKeypad() override { ++calls; }
  int calls = 0;
};

TEST(LinuxKeyboard, OutsideAVirtualConsoleAsksTheTerminal) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  CountingKeypad keypad;
  LinuxKeyboard keyboard(keypad, fds[0]);
  keyboard.setNumLock();
  EXPECT_EQ(keypad.calls, 1);
  keyboard.setNumLock();
  EXPECT_EQ(keypad.calls, 2);
  close(fds[0]);
  close(fds[1]);
}

TEST(LinuxKeyboard, WithNoDescriptorAtAllTheTerminalIsAsked) {
  CountingKeypad keypad;
  LinuxKeyboard keyboard(keypad, -1);
  keyboard.setNumLock();  // no console: no ioctl reaches anything, and no crash
  EXPECT_EQ(keypad.calls, 1);
}

}  // namespace
}  // namespace garland
