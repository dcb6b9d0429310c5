#include "platform/linux_keyboard.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

#include <utility>

namespace garland {

LinuxKeyboard::LinuxKeyboard(std::function<void()> terminalFallback, int fd)
    : terminalFallback_(std::move(terminalFallback)), fd_(fd) {}

void LinuxKeyboard::setNumLock() {
  // KDGKBLED gives the lock flags in the low bits and their defaults four
  // bits up; KDSKBLED takes them back in the same layout.
  unsigned char flags = 0;
  if (ioctl(fd_, KDGKBLED, &flags) == 0) {
    if ((flags & LED_NUM) == 0) ioctl(fd_, KDSKBLED, static_cast<unsigned long>(flags | LED_NUM));
    return;
  }
  if (terminalFallback_) terminalFallback_();
}

}  // namespace garland
