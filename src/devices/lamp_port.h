// LampPort: the lamp byte on the data register of the chosen port. The
// port comes as its place in the port table, resolved once when it was
// chosen; PortOutput, the device boundary, takes the byte to it.
#pragma once

#include <optional>

#include "boundary/port_output.h"
#include "core/port_table.h"

namespace garland {

class LampPort {
 public:
  explicit LampPort(PortOutput& output) : output_(output) {}

  // Rounds `value` to the nearest integer (ties to even) and writes its low
  // eight bits to `port`; none (while no port is chosen) writes nothing.
  void write(std::optional<PortIndex> port, double value);

 private:
  PortOutput& output_;
};

}  // namespace garland
