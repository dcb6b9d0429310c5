/*
 * Writes single bytes to parallel ports through the Linux ppdev driver. A port's device is opened
 * and claimed when its first byte arrives, and its descriptor stays in fds_ until the destructor
 * releases it. After a failed open, bytes for that port are dropped until its retry time has
 * passed, so a missing device does not cost an open call per byte.
 */
#include "platform/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <utility>

#include "core/port_table.h"

namespace garland {

namespace {

// The index is a distance between pointers, so `port` must be an element of kPortTable itself, not
// a copy.
std::size_t tableIndex(const PortEntry& port) {
  return static_cast<std::size_t>(&port - kPortTable.data());
}

}  // namespace

PpdevPort::PpdevPort(std::string devicePrefix, std::function<Clock::time_point()> now)
    : prefix_(std::move(devicePrefix)), now_(std::move(now)) {}

PpdevPort::~PpdevPort() {
  for (const int fd : fds_) {
    if (fd < 0) continue;
    ioctl(fd, PPRELEASE);
    close(fd);
  }
}

std::string PpdevPort::devicePath(const PortEntry& port) const {
  // Port digits start at '1' but devices at 0: digit '2' gives '0' + 1, so "/dev/parport1" with
  // the default prefix.
  return prefix_ + static_cast<char>('0' + (port.digit - '1'));
}

int PpdevPort::openDevice(const PortEntry& port) const {
  const int fd = open(devicePath(port).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  // Exclusive use where the kernel grants it; a shared claim does as well.
  ioctl(fd, PPEXCL);
  if (ioctl(fd, PPCLAIM) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void PpdevPort::writeData(const PortEntry& port, std::uint8_t byte) {
  const PortEntry* entry = findPortByAddress(port.address);
  if (entry == nullptr) return;
  const std::size_t index = tableIndex(*entry);
  int& fd = fds_[index];
  if (fd < 0) {
    std::optional<Clock::time_point>& retryAt = retryAt_[index];
    const Clock::time_point now = now_();
    if (retryAt && now < *retryAt) return;
    fd = openDevice(*entry);
    if (fd < 0) {
      retryAt = now + kRetryAfter;
      return;
    }
    retryAt.reset();
  }
  unsigned char data = byte;
  ioctl(fd, PPWDATA, &data);
}

}  // namespace garland
