// The two speaker cues: their frequencies, lengths and that they sound back
// to back.
#include "screens/sound_cue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "devices/speaker.h"
#include "support/fakes.h"
#include "support/system_fixture.h"

namespace garland {
namespace {

using testing::FakeSound;
using testing::SystemFixture;

// The length the speaker gives a request of `ticks` (steps of 1/22 tick).
std::chrono::nanoseconds lengthOf(double ticks) {
  const double steps = std::nearbyint(ticks * Speaker::kStepsPerTick);
  return std::chrono::nanoseconds(static_cast<long long>(
      std::llround(steps / (Speaker::kStepsPerTick * Speaker::kTicksPerSecond) * 1e9)));
}

void expectLength(const FakeSound::Event& e, double ticks) {
  const auto diff = e.length - lengthOf(ticks);
  EXPECT_LE(std::chrono::abs(diff), std::chrono::microseconds(1)) << "tone " << e.hertz;
}

// Each tone or silence starts when the one before it ends.
void expectBackToBack(const std::vector<FakeSound::Event>& events) {
  for (std::size_t i = 1; i < events.size(); ++i) {
    const auto gap = events[i].at - (events[i - 1].at + events[i - 1].length);
    EXPECT_LE(std::chrono::abs(gap), std::chrono::microseconds(1)) << "event " << i;
  }
}

TEST(SoundCueTest, AttentionIsTwoRisingTonesOfTwoTicks) {
  SystemFixture f;
  f.system.cues.attention();
  ASSERT_EQ(f.sound.frequencies(), (std::vector<int>{1342, 1897}));
  for (const auto& e : f.sound.events) expectLength(e, 2);
  expectBackToBack(f.sound.events);
}

TEST(SoundCueTest, CancelIsAFallingRunOfShortTonesEachFollowedBySilence) {
  SystemFixture f;
  f.system.cues.cancel();
  const std::vector<int> tones = {28681, 20856, 14761, 10120, 6681, 4216, 2521,
                                  1416,  745,   376,   201,   136,  121,  120};
  std::vector<int> expected;
  for (const int hz : tones) {
    expected.push_back(hz);
    expected.push_back(0);
  }
  ASSERT_EQ(f.sound.frequencies(), expected);
  for (std::size_t i = 0; i < f.sound.events.size(); ++i)
    expectLength(f.sound.events[i], i % 2 == 0 ? 0.1 : 0.2);
  expectBackToBack(f.sound.events);
}

TEST(SoundCueTest, ACueFollowingAnotherWaitsForItsLastTone) {
  SystemFixture f;
  f.system.cues.attention();
  f.system.cues.cancel();
  ASSERT_EQ(f.sound.events.size(), 2u + 28u);
  expectBackToBack(f.sound.events);
  // The caller goes on as the last silence starts.
  EXPECT_EQ(f.timer.now(), f.sound.events.back().at);
}

}  // namespace
}  // namespace garland
