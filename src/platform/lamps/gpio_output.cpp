/*
 * Turns each lamp byte into one set-values ioctl on a descriptor that stands for all the lines of
 * a port. writeData obtains that descriptor through requestLines when it first needs it and keeps
 * it in fds_, where -1 means not held; a failed request leaves a retry time and a reported flag
 * instead. The destructor and the crash handler walk the same array to put the lamps out. The
 * port's index ties together its entries in lines_.lines, fds_, retryAt_ and reported_.
 */
#include "platform/lamps/gpio_output.h"

#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "core/printable.h"

namespace garland {

namespace {

// The low `count` bits set: 3 gives 0b111, 0 gives 0. Shifting a 64-bit value by 64 is undefined,
// hence the separate case.
std::uint64_t maskOf(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

}  // namespace

int setGpioLines(int fd, std::size_t count, std::uint8_t byte) {
  gpio_v2_line_values values{};
  values.mask = maskOf(count);
  // Bits beyond the port's lines are dropped: 0xFF on three lines becomes 7.
  values.bits = byte & values.mask;
  return ::ioctl(fd, GPIO_V2_LINE_SET_VALUES_IOCTL, &values) == 0 ? 0 : errno;
}

GpioOutput::GpioOutput(GpioLines lines, std::function<Clock::time_point()> now, Report report)
    : lines_(std::move(lines)), now_(std::move(now)), report_(std::move(report)) {}

std::string GpioOutput::failureLine(PortIndex port, int error) const {
  const std::vector<std::uint32_t>& offsets = lines_.lines[port.value()];
  const std::string name(port.entry().name);
  // requestLines opens no chip for such a port, so `error` would say nothing useful here.
  if (offsets.empty()) return name + ": no GPIO lines are given for it";
  std::string list;
  for (const std::uint32_t offset : offsets) {
    if (!list.empty()) list += ',';
    list += std::to_string(offset);
  }
  return name + ": the lines " + list + " of " + chipPath() +
         " cannot be had: " + std::generic_category().message(error) +
         " (tried again every second)";
}

GpioOutput::~GpioOutput() {
  for (std::size_t port = 0; port < fds_.size(); ++port) {
    // Out of the crash handler's reach before it is closed.
    const int fd = fds_[port].exchange(-1);
    if (fd < 0) continue;
    // Released lines keep their last level: off first.
    setGpioLines(fd, lines_.lines[port].size(), 0);
    ::close(fd);
  }
}

std::string GpioOutput::chipPath() const {
  // "gpiochip0" becomes "/dev/gpiochip0"; a name with a slash anywhere is taken as a path
  // unchanged.
  if (lines_.chip.find('/') != std::string::npos) return lines_.chip;
  return "/dev/" + lines_.chip;
}

int GpioOutput::requestLines(PortIndex port) const {
  const std::vector<std::uint32_t>& offsets = lines_.lines[port.value()];
  if (offsets.empty() || offsets.size() > GpioLines::kMostLines) {
    errno = ENODEV;
    return -1;
  }
  // Only a character device is a chip: a FIFO or a file in its place is
  // refused without waiting on it.
  const int chip = ::open(chipPath().c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (chip < 0) return -1;
  gpio_v2_line_request request{};
  std::copy(offsets.begin(), offsets.end(), std::begin(request.offsets));
  request.num_lines = static_cast<std::uint32_t>(offsets.size());
  std::strncpy(request.consumer, kConsumer, sizeof request.consumer - 1);
  request.config.flags = GPIO_V2_LINE_FLAG_OUTPUT;
  if (lines_.activeLow) request.config.flags |= GPIO_V2_LINE_FLAG_ACTIVE_LOW;
  // Every line starts off: a relay never clicks on at the request.
  request.config.num_attrs = 1;
  request.config.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
  request.config.attrs[0].attr.values = 0;
  request.config.attrs[0].mask = maskOf(offsets.size());
  const int result = ::ioctl(chip, GPIO_V2_GET_LINE_IOCTL, &request);
  // Saved at once, since close may overwrite errno.
  const int error = errno;
  ::close(chip);
  if (result != 0) {
    errno = error;
    return -1;
  }
  return request.fd;
}

void GpioOutput::writeData(PortIndex port, std::uint8_t byte) {
  if (crashed_.load()) return;
  const std::size_t at = port.value();
  std::atomic<int>& fd = fds_[at];
  if (fd.load() < 0) {
    std::optional<Clock::time_point>& retryAt = retryAt_[at];
    const Clock::time_point now = now_();
    // A byte that comes too early is dropped, not queued: after a failure at 10.0 s, one at 10.4 s
    // is lost and one at 11.0 s tries again.
    if (retryAt && now < *retryAt) return;
    const int requested = requestLines(port);
    if (requested < 0) {
      const int error = errno;
      retryAt = now + kRetryAfter;
      if (!reported_[at] && report_) report_(printable(failureLine(port, error)));
      reported_[at] = true;
      return;
    }
    if (reported_[at] && report_) {
      report_(std::string(port.entry().name) +
              ": its lines can be had now; its lamps follow the show again");
      reported_[at] = false;
    }
    retryAt.reset();
    // From here on the crash handler can reach these lines.
    fd.store(requested);
  }
  setGpioLines(fd.load(), lines_.lines[at].size(), byte);
}

void GpioOutput::switchOffAtACrash(void* self) {
  auto& output = *static_cast<GpioOutput*>(self);
  // Set before the loop, so that a writeData beginning after this cannot light a lamp again.
  output.crashed_.store(true);
  for (std::size_t port = 0; port < output.fds_.size(); ++port) {
    const int fd = output.fds_[port].load();
    if (fd >= 0) setGpioLines(fd, output.lines_.lines[port].size(), 0);
  }
}

}  // namespace garland
