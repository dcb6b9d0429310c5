// LampOutput: where the lamp bytes go, as the operator chose it on the
// command line: the parallel ports, olad, or the lines of a GPIO chip. One
// value from the command line to the platform, which opens the output it
// names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/port_table.h"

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

// The lines of a GPIO chip (a Raspberry Pi's header, say).
struct GpioLines {
  // The most lines a port drives: one for each bit of the byte.
  static constexpr std::size_t kMostLines = 8;

  // "gpiochip0" names /dev/gpiochip0; a path names the device itself.
  std::string chip = "gpiochip0";
  // The line offsets on the chip that bits 0, 1, ... of each port's byte
  // drive (at most kMostLines a port; none for a port that is not there).
  std::array<std::vector<std::uint32_t>, PortIndex::kCount> lines;
  // A lamp is lit by a low line (relay boards that close on a low input).
  bool activeLow = false;
  friend bool operator==(const GpioLines&, const GpioLines&) = default;
};

using LampOutput = std::variant<ParallelPortLamps, OlaSettings, GpioLines>;

}  // namespace garland
