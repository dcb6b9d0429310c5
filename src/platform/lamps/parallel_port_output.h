// ParallelPortOutput: the lamp byte through the Linux parallel-port device
// (/dev/parport0..2 for LPT1..LPT3), one PPWDATA per byte. A crash switches
// every port it holds off from the crash handler (a PPWDATA of 0 on the
// descriptor it keeps: a system call, safe there).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "boundary/port_output.h"
#include "core/port_table.h"
#include "platform/process/crash_signals.h"

namespace garland {

class ParallelPortOutput final : public PortOutput {
 public:
  using Clock = std::chrono::steady_clock;
  // A port that could not be had is tried again after this long.
  static constexpr std::chrono::seconds kRetryAfter{1};

  // A line for the operator (standard error): why a port's lamps are dark.
  using Note = std::function<void(const std::string& line)>;

  // The devices are `devicePrefix` followed by 0, 1 or 2; `now` tells the
  // time for the retries; `note` hears of a port that cannot be had, once,
  // with the reason, and once more when it can be had after all.
  explicit ParallelPortOutput(std::string devicePrefix = "/dev/parport",
                              std::function<Clock::time_point()> now = Clock::now, Note note = {});
  ~ParallelPortOutput() override;
  ParallelPortOutput(const ParallelPortOutput&) = delete;
  ParallelPortOutput& operator=(const ParallelPortOutput&) = delete;

  // Opens and claims the port's device on its first byte and keeps it.
  // A port that cannot be opened or claimed takes its bytes nowhere, and is
  // tried again on a byte at least kRetryAfter after the last try (so a
  // port that appears meanwhile, after `modprobe ppdev` or a change of
  // groups, is taken up without a restart).
  void writeData(PortIndex port, std::uint8_t byte) override;

  // The device path of a port of the port table.
  std::string devicePath(PortIndex port) const;

 private:
  // The claimed device, or -1 with `why` saying what failed.
  int openDevice(PortIndex port, std::string& why) const;
  static void switchOffAtACrash(void* self);

  std::string prefix_;
  std::function<Clock::time_point()> now_;
  Note note_;
  // By port; read by the crash handler, hence atomic.
  std::array<std::atomic<int>, PortIndex::kCount> fds_{-1, -1, -1};
  // When a port whose device could not be had may be tried again.
  std::array<std::optional<Clock::time_point>, PortIndex::kCount> retryAt_{};
  // After a crash no byte but the 0 of the crash handler goes out.
  std::atomic<bool> crashed_{false};
  CrashAction crash_{switchOffAtACrash, this};
};

}  // namespace garland
