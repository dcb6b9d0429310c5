// LinuxKeyboard: NumLock on the Linux console's keyboard LEDs, or, in a
// terminal emulator, the numeric mode of the terminal's keypad.
#pragma once

#include "boundary/keyboard.h"

namespace garland {

// What sets the keypad's numeric mode where there are no LEDs to set.
class NumericKeypad {
 public:
  virtual ~NumericKeypad() = default;
  virtual void setNumericKeypad() = 0;
};

class LinuxKeyboard final : public Keyboard {
 public:
  // `keypad` is asked where `fd` is no virtual console.
  explicit LinuxKeyboard(NumericKeypad& keypad, int fd = 0) : keypad_(keypad), fd_(fd) {}

  void setNumLock() override;

 private:
  NumericKeypad& keypad_;
  int fd_;
};

}  // namespace garland
