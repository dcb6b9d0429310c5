// LampOutput: where the lamp bytes go, as the operator chose it on the
// command line: the parallel ports or olad. One value from the command
// line to the platform, which opens the output it names.
#pragma once

#include <cstdint>
#include <variant>

namespace garland {

// The ports of the port dialog, through ppdev (/dev/parport0..2).
struct ParallelPortLamps {
  friend bool operator==(const ParallelPortLamps&, const ParallelPortLamps&) = default;
};

// One universe of olad per port.
struct OlaSettings {
  unsigned firstUniverse = 1;    // LPT1's universe
  std::uint16_t rpcPort = 9010;  // olad's RPC port on 127.0.0.1
  // The E1.31 priority olad gives every frame, the refresh and the lamps
  // off included (0..200, above 200 taken as 200): an E1.31 receiver
  // follows the source of the highest priority it hears, so a backup
  // garland at a lower one takes over only when this one falls silent.
  unsigned priority = 100;
  friend bool operator==(const OlaSettings&, const OlaSettings&) = default;
};

using LampOutput = std::variant<ParallelPortLamps, OlaSettings>;

}  // namespace garland
