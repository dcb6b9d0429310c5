// GpioOutput: the lamp bits on the lines of a GPIO chip (a Raspberry Pi's
// header, say), through the kernel's GPIO character device: one request of
// a port's lines as outputs, one set-values call per byte.
//
// Each port of the port dialog has lines of its own (LPT1's are the ones
// that matter; LPT2's and LPT3's may be left out, and a port without lines
// behaves as a port that is not there). Bit k of the byte drives the k-th
// line of the port. With `activeLow` a lamp is lit by a low line, as the
// relay boards whose relay closes on a low input need; either way the
// kernel is told which level is "on", so "off" is off on every board. A
// crash drives every line it holds off from the crash handler.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "boundary/lamp_output.h"
#include "boundary/port_output.h"
#include "core/port_table.h"
#include "platform/process/crash_signals.h"

namespace garland {

class GpioOutput final : public PortOutput {
 public:
  using Clock = std::chrono::steady_clock;
  // A port whose lines could not be had is tried again after this long.
  static constexpr std::chrono::seconds kRetryAfter{1};
  // What the kernel shows as the lines' user.
  static constexpr const char* kConsumer = "garland";

  // What is said of a port whose lines cannot be had (once), and when they
  // can be had after all.
  using Report = std::function<void(const std::string& line)>;

  // `now` tells the time for the retries; `report` takes the lines that
  // name a port whose lines cannot be had (none by default).
  explicit GpioOutput(GpioLines lines, std::function<Clock::time_point()> now = Clock::now,
                      Report report = {});
  // Every line requested is driven off (inactive) before it is released.
  ~GpioOutput() override;
  GpioOutput(const GpioOutput&) = delete;
  GpioOutput& operator=(const GpioOutput&) = delete;

  // Requests the port's lines on its first byte and keeps them. A chip or
  // line that is missing, busy or not permitted takes the bytes nowhere, is
  // named once with its reason, and is tried again on a byte at least
  // kRetryAfter after the last try.
  void writeData(PortIndex port, std::uint8_t byte) override;

  // The device path of the chip.
  std::string chipPath() const;

 private:
  // The descriptor of a request of the port's lines, all off; -1 with
  // errno set when there is none.
  int requestLines(PortIndex port) const;
  // What is said of the port whose lines failed with `error`.
  std::string failureLine(PortIndex port, int error) const;

  GpioLines lines_;
  std::function<Clock::time_point()> now_;
  Report report_;
  // Every line off, from the crash handler.
  static void switchOffAtACrash(void* self);

  // By port; read by the crash handler, hence atomic.
  std::array<std::atomic<int>, PortIndex::kCount> fds_{-1, -1, -1};
  std::array<std::optional<Clock::time_point>, PortIndex::kCount> retryAt_{};
  std::array<bool, PortIndex::kCount> reported_{};  // the port's failure was named
  // After a crash no byte but the off of the crash handler goes out.
  std::atomic<bool> crashed_{false};
  CrashAction crash_{switchOffAtACrash, this};
};

// Sets the lines of the request `fd` (`count` of them) to the bits of
// `byte`, lit meaning active; the errno of a failure, 0 when it worked.
// Async-signal-safe (one ioctl), so that an ending can put the lamps out
// from anywhere.
int setGpioLines(int fd, std::size_t count, std::uint8_t byte);

}  // namespace garland
