#include "devices/lamp_port.h"

#include <optional>

#include "core/whole_number.h"

namespace garland {

void LampPort::write(double address, double value) {
  const long long where = roundHalfEven(address);
  if (where < 0 || where > 0xFFFF) return;
  const std::optional<PortIndex> port = PortIndex::ofAddress(static_cast<int>(where));
  if (!port) return;
  // The low eight bits of the rounded value, negative values in two's complement.
  const auto byte =
      static_cast<std::uint8_t>(static_cast<unsigned long long>(roundHalfEven(value)) & 0xFFu);
  output_.writeData(*port, byte);
}

}  // namespace garland
