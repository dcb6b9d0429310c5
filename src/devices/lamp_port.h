// LampPort: the lamp byte on the data register of a parallel port. It
// resolves the port's address once, into its place in the port table;
// PortOutput, the device boundary, takes one byte to the port of that index.
#pragma once

#include "boundary/port_output.h"

namespace garland {

class LampPort {
 public:
  explicit LampPort(PortOutput& output) : output_(output) {}

  // Rounds `value` to the nearest integer (ties to even) and writes its low
  // eight bits to the port at `address`. An address outside the port table
  // (0 while no port is chosen) writes nothing.
  void write(double address, double value);

 private:
  PortOutput& output_;
};

}  // namespace garland
