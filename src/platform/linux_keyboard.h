// LinuxKeyboard: NumLock on the Linux console's keyboard LEDs, or, in a
// terminal emulator, a keypad mode set through the terminal layer.
#pragma once

#include <functional>

#include "console/keyboard.h"

namespace garland {

class LinuxKeyboard final : public Keyboard {
 public:
  // `terminalFallback` is called where `fd` is no virtual console (it puts
  // the terminal's keypad into its numeric mode); it may be empty.
  explicit LinuxKeyboard(std::function<void()> terminalFallback, int fd = 0);

  void setNumLock() override;

 private:
  std::function<void()> terminalFallback_;
  int fd_;
};

}  // namespace garland
