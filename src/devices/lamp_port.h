// LampPort: the lamp byte on the data register of a parallel port. It
// resolves the port's address once, into its place in the port table;
// PortOutput, the device boundary, takes one byte to the port of that index.
#pragma once

#include <chrono>
#include <cstdint>

#include "core/port_table.h"

namespace garland {

class PortOutput {
 public:
  virtual ~PortOutput() = default;
  // One write of the data register of `port`; nothing is read back.
  virtual void writeData(PortIndex port, std::uint8_t byte) = 0;
  // Waits, at most `limit`, until every byte written so far has reached
  // the lamps. An output that hands each byte over at once has nothing to
  // wait for.
  virtual void awaitDelivery(std::chrono::milliseconds /*limit*/) {}
};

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
