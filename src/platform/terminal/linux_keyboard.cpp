#include "platform/terminal/linux_keyboard.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

namespace garland {

void LinuxKeyboard::setNumLock() {
  // KDGKBLED gives the lock flags in the low bits and their defaults four
  // bits up; KDSKBLED takes them back in the same layout.
  unsigned char flags = 0;
  if (ioctl(fd_, KDGKBLED, &flags) == 0) {
    if ((flags & LED_NUM) == 0) ioctl(fd_, KDSKBLED, static_cast<unsigned long>(flags | LED_NUM));
    return;
  }
  keypad_.setNumericKeypad();
}

}  // namespace garland
