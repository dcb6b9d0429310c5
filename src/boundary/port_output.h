// PortOutput: the boundary to where the lamp bytes go (a parallel port,
// olad, the lines of a GPIO chip). It takes one byte to the port of an
// index of the port table, resolved once by the way of the byte above it.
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

}  // namespace garland
