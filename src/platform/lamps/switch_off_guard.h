// SwitchOffGuard: stands between the program and the lamp output (the
// parallel port or olad) and makes sure the lamps go dark at the end. It
// passes every byte on and notes the last byte of every port, so that the
// end of the program, in whatever way it comes, can switch off every lamp
// the run has lit; after that nothing more gets through. Safe to use from
// several threads: the show writes from the main thread, a signal's end
// comes from another.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "boundary/port_output.h"
#include "core/port_table.h"

namespace garland {

class SwitchOffGuard final : public PortOutput {
 public:
  // How long switchOff waits for the lamps-off bytes to be delivered.
  static constexpr std::chrono::milliseconds kDeliveryLimit{200};

  explicit SwitchOffGuard(PortOutput& output) : output_(output) {}

  // Passes the byte on, unless the lamps have been switched off for good.
  void writeData(PortIndex port, std::uint8_t byte) override;
  void awaitDelivery(std::chrono::milliseconds limit) override;

  // Writes 0 to every port whose last byte lit a lamp, waits (at most
  // kDeliveryLimit) until the output has delivered the last bytes, and
  // drops every later byte. A second call, from any thread, returns once
  // the first has finished.
  void switchOff();

 private:
  PortOutput& output_;
  std::mutex mutex_;
  std::array<std::optional<std::uint8_t>, PortIndex::kCount> last_{};  // by port
  bool off_ = false;
};

}  // namespace garland
