// GpioOutput: the lamp bits on the lines of a GPIO chip (a Raspberry Pi's
// header, say), through the kernel's GPIO character device: one request of
// a port's lines as outputs, one set-values call per byte.
//
// Each port of the port dialog has lines of its own (LPT1's are the ones
// that matter; LPT2's and LPT3's may be left out, and a port without lines
// behaves as a port that is not there). Bit k of the byte drives the k-th
// line of the port. With `activeLow` a lamp is lit by a low line, as the
// relay boards whose relay closes on a low input need; either way the
// kernel is told which level is "on", so "off" is off on every board.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boundary/port_output.h"
#include "core/port_table.h"

namespace garland {

struct GpioLines {
  // "gpiochip0" names /dev/gpiochip0; a path names the device itself.
  std::string chip;
  // The line offsets on the chip that bits 0, 1, ... of each port's byte
  // drive (at most 8 a port; none for a port that is not there).
  std::array<std::vector<std::uint32_t>, PortIndex::kCount> lines;
  bool activeLow = false;
};

class GpioOutput final : public PortOutput {
 public:
  using Clock = std::chrono::steady_clock;
  // A port whose lines could not be had is tried again after this long.
  static constexpr std::chrono::seconds kRetryAfter{1};
  // What the kernel shows as the lines' user.
  static constexpr const char* kConsumer = "garland";

  explicit GpioOutput(GpioLines lines, std::function<Clock::time_point()> now = Clock::now);
  // Every line requested is driven off (inactive) before it is released.
  ~GpioOutput() override;
  GpioOutput(const GpioOutput&) = delete;
  GpioOutput& operator=(const GpioOutput&) = delete;

  // Requests the port's lines on its first byte and keeps them. A chip or
  // line that is missing, busy or not permitted takes the bytes nowhere and
  // is tried again on a byte at least kRetryAfter after the last try.
  void writeData(PortIndex port, std::uint8_t byte) override;

  // The device path of the chip.
  std::string chipPath() const;
  // Why the port's lines could not be had at the last try (an errno); none
  // while they are held, or before the first try.
  std::optional<int> failure(PortIndex port) const { return failure_[port.value()]; }

 private:
  // The descriptor of a request of the port's lines, all off; -1 with
  // errno set when there is none.
  int requestLines(PortIndex port) const;

  GpioLines lines_;
  std::function<Clock::time_point()> now_;
  std::array<int, PortIndex::kCount> fds_{-1, -1, -1};  // by port
  std::array<std::optional<Clock::time_point>, PortIndex::kCount> retryAt_{};
  std::array<std::optional<int>, PortIndex::kCount> failure_{};
};

// Sets the lines of the request `fd` (`count` of them) to the bits of
// `byte`, lit meaning active; the errno of a failure, 0 when it worked.
// Async-signal-safe (one ioctl), so that an ending can put the lamps out
// from anywhere.
int setGpioLines(int fd, std::size_t count, std::uint8_t byte);

}  // namespace garland
