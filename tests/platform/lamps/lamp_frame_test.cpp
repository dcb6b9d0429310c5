// Lamp bytes as DMX frames: which universe a port is, which channels a byte lights.
#include "platform/lamps/lamp_frame.h"
#include "support/port_at.h"

#include <gtest/gtest.h>

#include <optional>

namespace garland {
namespace {

TEST(LampFrameTest, PortsAreConsecutiveUniversesFromLpt1s) {
  const struct {
    int address = 0;
    // Universe given to LPT1; the other two ports follow it, so with 40 the address 632 (LPT2)
    // gives 41 and 956 (LPT3) gives 42.
    unsigned first = 0;
    // Empty where the address belongs to no port, as with 889, one past LPT1's 888.
    std::optional<unsigned> universe;
  } cases[] = {
      {888, 1, 1u},           {632, 1, 2u},         {956, 1, 3u},  // LPT1, LPT2, LPT3
      {888, 40, 40u},         {632, 40, 41u},       {956, 40, 42u},
      {956, 63999, 64001u},   {0, 1, std::nullopt},  // no port chosen
      {889, 1, std::nullopt}, {632, 5, 6u},         {-888, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<PortIndex> port = testing::portAt(c.address);
    // universeOfPort needs a port, so an address without one skips the call and compares as
    // nullopt.
    const std::optional<unsigned> universe =
        port ? std::optional(universeOfPort(*port, c.first)) : std::nullopt;
    EXPECT_EQ(universe, c.universe) << c.address << " from " << c.first;
  }
}

TEST(LampFrameTest, EachDataLineIsOneChannelAtFullOrZero) {
  using F = LampFrame;
  const std::pair<std::uint8_t, F> cases[] = {
      {0x00, F{0, 0, 0, 0, 0, 0, 0, 0}},
      {0x01, F{255, 0, 0, 0, 0, 0, 0, 0}},        // lamp 1 is D0, channel 1
      {0x08, F{0, 0, 0, 255, 0, 0, 0, 0}},        // lamp 4 is D3, channel 4
      {0x05, F{255, 0, 255, 0, 0, 0, 0, 0}},      // "1010"
      {0x0F, F{255, 255, 255, 255, 0, 0, 0, 0}},  // all four lamps
      {0x80, F{0, 0, 0, 0, 0, 0, 0, 255}},        // D7
      {0xA6, F{0, 255, 255, 0, 0, 255, 0, 255}},
      {0xFF, F{255, 255, 255, 255, 255, 255, 255, 255}},
  };
  // int{byte} prints the failing byte as a number; a uint8_t would be streamed as a character.
  for (const auto& [byte, frame] : cases) EXPECT_EQ(frameOf(byte), frame) << int{byte};
}

TEST(LampFrameTest, EveryByteComesBackFromItsFrame) {
  // The counter is wider than a byte: a uint8_t would wrap from 255 to 0 and never end the loop.
  for (unsigned b = 0; b < 256; ++b) {
    const LampFrame frame = frameOf(static_cast<std::uint8_t>(b));
    unsigned back = 0;
    for (std::size_t k = 0; k < kFrameChannels; ++k) {
      // A level in between would otherwise pass unnoticed wherever the bit of b is 0.
      ASSERT_TRUE(frame[k] == 0 || frame[k] == kChannelOn) << b;
      // Channel index k is bit k: 0xA6 lights indices 1, 2, 5 and 7, and 2 + 4 + 32 + 128 = 166.
      if (frame[k] == kChannelOn) back |= 1u << k;
    }
    EXPECT_EQ(back, b);
  }
}

}  // namespace
}  // namespace garland
