/*
 * Turns each lamp byte into an ioctl on a descriptor kept per port, opened by the first byte that
 * needs it; a failed open only sets the time before which later bytes are dropped.
 */
#include "platform/lamps/parallel_port_output.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace garland {

ParallelPortOutput::ParallelPortOutput(std::string devicePrefix,
                                       std::function<Clock::time_point()> now)
    : prefix_(std::move(devicePrefix)), now_(std::move(now)) {}

ParallelPortOutput::~ParallelPortOutput() {
  for (const int fd : fds_) {
    if (fd < 0) continue;
    ioctl(fd, PPRELEASE);
    close(fd);
  }
}

std::string ParallelPortOutput::devicePath(PortIndex port) const {
  return prefix_ + std::to_string(port.value());
}

int ParallelPortOutput::openDevice(PortIndex port) const {
  const int fd = open(devicePath(port).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  // Exclusive use where the kernel grants it; a shared claim does as well.
  ioctl(fd, PPEXCL);
  // PPWDATA needs the port claimed, so a failed claim counts as a failed open.
  if (ioctl(fd, PPCLAIM) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void ParallelPortOutput::writeData(PortIndex port, std::uint8_t byte) {
  int& fd = fds_[port.value()];
  if (fd < 0) {
    std::optional<Clock::time_point>& retryAt = retryAt_[port.value()];
    const Clock::time_point now = now_();
    // A try failing at 10.0 s sets 11.0 s: a byte at 10.9 s is lost, not queued, and one at 11.0 s
    // tries again.
    if (retryAt && now < *retryAt) return;
    fd = openDevice(port);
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
