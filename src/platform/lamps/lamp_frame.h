// LampFrame: how lamp bytes become DMX frames for olad. The ports of the
// port table are consecutive universes from the universe of LPT1; a byte is
// one frame of eight channels, channel k (from 1) at full level when data line D(k-1) is
// set and at zero when it is clear. Pure, and free of the OLA library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/port_table.h"

namespace garland {

inline constexpr std::size_t kFrameChannels = 8;
inline constexpr std::uint8_t kChannelOn = 255;

using LampFrame = std::array<std::uint8_t, kFrameChannels>;

// The universe of `port`, `firstUniverse` being LPT1's.
constexpr unsigned universeOfPort(PortIndex port, unsigned firstUniverse) {
  return firstUniverse + static_cast<unsigned>(port.value());
}

// The frame of a lamp byte.
constexpr LampFrame frameOf(std::uint8_t byte) {
  LampFrame frame{};
  for (std::size_t k = 0; k < kFrameChannels; ++k)
    frame[k] = ((static_cast<unsigned>(byte) >> k) & 1u) != 0 ? kChannelOn : std::uint8_t{0};
  return frame;
}

}  // namespace garland
