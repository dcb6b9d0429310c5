#include "devices/lamp_port.h"

#include "core/whole_number.h"

namespace garland {

void LampPort::write(std::optional<PortIndex> port, double value) {
  if (!port) return;
  // The low eight bits of the rounded value, negative values in two's complement.
  const auto byte =
      static_cast<std::uint8_t>(static_cast<unsigned long long>(roundHalfEven(value)) & 0xFFu);
  output_.writeData(*port, byte);
}

}  // namespace garland
