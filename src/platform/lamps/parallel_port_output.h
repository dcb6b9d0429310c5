// ParallelPortOutput: the lamp byte through the Linux parallel-port device
// (/dev/parport0..2 for LPT1..LPT3), one PPWDATA per byte.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "boundary/port_output.h"
#include "core/port_table.h"

namespace garland {

class ParallelPortOutput final : public PortOutput {
 public:
  using Clock = std::chrono::steady_clock;
  // A port that could not be had is tried again after this long.
  static constexpr std::chrono::seconds kRetryAfter{1};

  // The devices are `devicePrefix` followed by 0, 1 or 2; `now` tells the
  // time for the retries.
  explicit ParallelPortOutput(std::string devicePrefix = "/dev/parport",
                              std::function<Clock::time_point()> now = Clock::now);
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
  int openDevice(PortIndex port) const;

  std::string prefix_;
  std::function<Clock::time_point()> now_;
  std::array<int, PortIndex::kCount> fds_{-1, -1, -1};  // by port
  // When a port whose device could not be had may be tried again.
  std::array<std::optional<Clock::time_point>, PortIndex::kCount> retryAt_{};
};

}  // namespace garland
