/*
 * Keeps one device descriptor per port, opened by the first byte for that port and reused by later
 * ones. The descriptor slots are shared by the writes, the destructor and the crash handler, with
 * -1 meaning no device is held. A port's retry time also records that its last try failed, so it
 * decides both when to try again and which notes are given.
 */
#include "platform/lamps/parallel_port_output.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

namespace garland {

namespace {

std::string errorText(int error) {
  return std::generic_category().message(error);
}

}  // namespace

ParallelPortOutput::ParallelPortOutput(std::string devicePrefix,
                                       std::function<Clock::time_point()> now, Note note)
    : prefix_(std::move(devicePrefix)), now_(std::move(now)), note_(std::move(note)) {}

ParallelPortOutput::~ParallelPortOutput() {
  for (std::atomic<int>& each : fds_) {
    // Out of the crash handler's reach before it is closed.
    const int fd = each.exchange(-1);
    if (fd < 0) continue;
    ioctl(fd, PPRELEASE);
    close(fd);
  }
}

std::string ParallelPortOutput::devicePath(PortIndex port) const {
  return prefix_ + std::to_string(port.value());
}

int ParallelPortOutput::openDevice(PortIndex port, std::string& why) const {
  const int fd = open(devicePath(port).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot be opened: " + errorText(errno);
    return -1;
  }
  // Exclusive use where the kernel grants it; a shared claim does as well.
  ioctl(fd, PPEXCL);
  if (ioctl(fd, PPCLAIM) != 0) {
    // The error text is built before close, which may change errno.
    why = "cannot be claimed: " + errorText(errno);
    close(fd);
    return -1;
  }
  return fd;
}

void ParallelPortOutput::writeData(PortIndex port, std::uint8_t byte) {
  if (crashed_.load()) return;
  std::atomic<int>& fd = fds_[port.value()];
  if (fd.load() < 0) {
    std::optional<Clock::time_point>& retryAt = retryAt_[port.value()];
    const Clock::time_point now = now_();
    // An empty retry time lets the first byte try at once. After a failure at 10.0 s, a byte at
    // 10.4 s is dropped and one at 11.0 s tries again.
    if (retryAt && now < *retryAt) return;
    std::string why;
    const int opened = openDevice(port, why);
    const std::string name =
        "garland: " + std::string(port.entry().name) + " (" + devicePath(port) + ")";
    if (opened < 0) {
      // Said once: the retries that follow fail as a rule, for the same reason.
      if (!retryAt && note_) note_(name + " " + why + "; its lamps stay dark until it can be had");
      retryAt = now + kRetryAfter;
      return;
    }
    // Must come before the reset: a retry time still set here means an earlier try failed, so a
    // port had at the first try gives no note.
    if (retryAt && note_) note_(name + " can be had now; its lamps follow the show again");
    retryAt.reset();
    // Stored only once claimed, so the crash handler never meets an unclaimed descriptor.
    fd.store(opened);
  }
  unsigned char data = byte;
  ioctl(fd.load(), PPWDATA, &data);
}

void ParallelPortOutput::switchOffAtACrash(void* self) {
  auto& output = *static_cast<ParallelPortOutput*>(self);
  // Set before the loop, so a writeData that starts later returns at its first check.
  output.crashed_.store(true);
  for (const std::atomic<int>& each : output.fds_) {
    const int fd = each.load();
    if (fd < 0) continue;
    unsigned char off = 0;
    ioctl(fd, PPWDATA, &off);
  }
}

}  // namespace garland
