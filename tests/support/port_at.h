// The port of the port table at an I/O address, as the tests name ports:
// by the address the port box and the stand-in port log show.
#pragma once

#include <optional>

#include "core/port_table.h"

namespace garland::testing {

// The index of the port at `address`, none for any other address.
constexpr std::optional<PortIndex> portAt(int address) {
  for (const PortIndex port : PortIndex::all())
    if (port.entry().address == address) return port;
  return std::nullopt;
}

}  // namespace garland::testing
