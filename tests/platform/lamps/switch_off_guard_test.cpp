// SwitchOffGuard: every port the run wrote to goes dark at the end, and nothing
// gets through afterwards, from any thread.
#include "platform/lamps/switch_off_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "devices/lamp_port.h"
#include "support/port_at.h"

namespace garland {
namespace {

// Records the bytes and delivery waits, in order.
class RecordingOutput final : public PortOutput {
 public:
  void writeData(PortIndex port, std::uint8_t byte) override {
    events.emplace_back(port.entry().address, byte);
  }
  void awaitDelivery(std::chrono::milliseconds limit) override {
    events.emplace_back(-1, 0);
    limits.push_back(limit);
  }
  std::vector<std::pair<int, int>> events;  // (address, byte); (-1, 0) for a delivery wait
  std::vector<std::chrono::milliseconds> limits;
};

PortIndex lpt(int n) {
  return PortIndex::all()[static_cast<std::size_t>(n - 1)];
}

TEST(SwitchOffGuardTest, BytesPassThroughUntilSwitchedOff) {
  RecordingOutput device;
  SwitchOffGuard lamps(device);
  lamps.writeData(lpt(1), 5);
  lamps.writeData(lpt(1), 10);
  EXPECT_EQ(device.events, (std::vector<std::pair<int, int>>{{888, 5}, {888, 10}}));
}

TEST(SwitchOffGuardTest, SwitchOffDarkensEveryLitPortThenWaitsForDelivery) {
  const struct {
    std::vector<std::pair<int, int>> written;  // (LPT number, byte), in order
    std::vector<std::pair<int, int>> end;
  } cases[] = {
      {{}, {{-1, 0}}},  // nothing lit: only the wait
      {{{1, 15}}, {{888, 0}, {-1, 0}}},
      {{{2, 1}, {2, 8}}, {{632, 0}, {-1, 0}}},
      {{{1, 3}, {3, 4}}, {{888, 0}, {956, 0}, {-1, 0}}},
      {{{3, 1}, {2, 1}, {1, 1}}, {{888, 0}, {632, 0}, {956, 0}, {-1, 0}}},  // in table order
      {{{1, 6}, {1, 0}}, {{-1, 0}}},                                        // already dark
      {{{1, 0}, {2, 0x10}}, {{632, 0}, {-1, 0}}},  // D4 counts: any line set is lit
  };
  for (const auto& c : cases) {
    RecordingOutput device;
    SwitchOffGuard lamps(device);
    for (const auto& [n, byte] : c.written)
      lamps.writeData(lpt(n), static_cast<std::uint8_t>(byte));
    device.events.clear();
    lamps.switchOff();
    EXPECT_EQ(device.events, c.end) << c.written.size() << " bytes";
    EXPECT_EQ(device.limits, std::vector{SwitchOffGuard::kDeliveryLimit});
  }
}

TEST(SwitchOffGuardTest, NothingGetsThroughAfterTheSwitchOffAndASecondOneDoesNothing) {
  RecordingOutput device;
  SwitchOffGuard lamps(device);
  lamps.writeData(lpt(2), 3);
  lamps.switchOff();
  const auto atTheEnd = device.events;
  lamps.writeData(lpt(2), 9);
  lamps.writeData(lpt(1), 9);
  lamps.switchOff();
  EXPECT_EQ(device.events, atTheEnd);
}

TEST(SwitchOffGuardTest, AnAddressOutsideThePortTableIsNotAPortToSwitchOff) {
  RecordingOutput device;
  SwitchOffGuard lamps(device);
  LampPort(lamps).write(testing::portAt(0x2E8), 7);
  EXPECT_TRUE(device.events.empty());
  lamps.switchOff();
  EXPECT_EQ(device.events, (std::vector<std::pair<int, int>>{{-1, 0}}));
}

// The show keeps writing on its thread while another thread switches off:
// the last byte every port gets is 0.
TEST(SwitchOffGuardTest, TheShowsThreadCannotRelightAfterTheSwitchOff) {
  RecordingOutput device;
  SwitchOffGuard lamps(device);
  lamps.writeData(lpt(1), 1);
  lamps.writeData(lpt(3), 1);
  std::atomic<bool> go{true};
  std::thread show([&] {
    for (std::uint8_t b = 1; go.load(); b = static_cast<std::uint8_t>(b % 15 + 1)) {
      lamps.writeData(lpt(1), b);
      lamps.writeData(lpt(3), b);
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  lamps.switchOff();
  go.store(false);
  show.join();
  ASSERT_GE(device.events.size(), 3u);
  EXPECT_EQ(device.events.back(), (std::pair<int, int>{-1, 0}));
  const auto n = device.events.size();
  EXPECT_EQ(device.events[n - 3], (std::pair<int, int>{888, 0}));
  EXPECT_EQ(device.events[n - 2], (std::pair<int, int>{956, 0}));
}

}  // namespace
}  // namespace garland
