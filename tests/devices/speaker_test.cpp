/*
 * Checks how the speaker queues tones against a fake clock and a fake sound device, so no real
 * time passes. A tone call first waits until the tone before it has ended, then starts its own and
 * returns at once; the tests therefore read both the clock and the recorded sound events. Lengths
 * are rounded to whole steps of 1/22 tick, length zero stops the sound, and bad arguments throw
 * before anything sounds. Stopping everything, or destroying the speaker, cuts off only a tone
 * that is still sounding.
 */
#include "devices/speaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "core/fatal_error.h"
#include "support/fakes.h"

namespace garland {
namespace {

using std::chrono::nanoseconds;

// The length of `ticks` clock ticks, to the nanosecond.
nanoseconds ticks(double n) {
  return nanoseconds(std::llround(n / Speaker::kTicksPerSecond * 1e9));
}

// The length of `n` steps of 1/22 tick.
nanoseconds steps(int n) {
  return ticks(n / Speaker::kStepsPerTick);
}

// Within a nanosecond of rounding.
void expectNear(Timer::Duration actual, nanoseconds expected) {
  // Expected times are rounded once from the total, while the speaker may add up lengths rounded
  // one by one, so exact equality would be too strict.
  EXPECT_NEAR(static_cast<double>(nanoseconds(actual).count()),
              static_cast<double>(expected.count()), 1.0);
}

// Declaration order matters: the speaker holds on to the sound and the timer and may stop a tone
// in its destructor, so it must be declared last and destroyed first.
class SpeakerTest : public ::testing::Test {
 protected:
  testing::FakeTimer timer;
  testing::FakeSound sound{timer};
  Speaker speaker{sound, timer};
};

TEST_F(SpeakerTest, TonesSoundBackToBackAndEachCallWaitsForTheOneBefore) {
  const Timer::TimePoint t0 = timer.now();
  speaker.tone(1342, 2);
  EXPECT_EQ(timer.now(), t0) << "the first tone is started without a wait";
  speaker.tone(1897, 2);

  ASSERT_EQ(sound.events.size(), 2u);
  EXPECT_EQ(sound.events[0].hertz, 1342);
  EXPECT_EQ(sound.events[0].at, t0);
  expectNear(sound.events[0].length, ticks(2));  // 109.89 ms
  EXPECT_EQ(sound.events[1].hertz, 1897);
  expectNear(sound.events[1].at - t0, ticks(2));
  expectNear(sound.events[1].length, ticks(2));
  // The second call returns as its tone starts, not when it ends.
  expectNear(timer.now() - t0, ticks(2));
  // A third waits for the end of the second.
  speaker.tone(440, 1);
  expectNear(timer.now() - t0, ticks(4));
  expectNear(sound.events.back().at - t0, ticks(4));
}

TEST_F(SpeakerTest, SilenceTakesItsTimeToo) {
  const Timer::TimePoint t0 = timer.now();
  speaker.tone(0, 0.2);  // 4.4 steps: 4 steps of silence
  speaker.tone(440, 1);
  ASSERT_EQ(sound.events.size(), 2u);
  EXPECT_EQ(sound.events[0].hertz, 0);
  expectNear(sound.events[0].length, steps(4));
  EXPECT_EQ(sound.events[1].hertz, 440);
  expectNear(sound.events[1].at - t0, steps(4));
}

TEST_F(SpeakerTest, NoWaitOnceTheToneBeforeHasEnded) {
  speaker.tone(440, 1);
  // One tick is about 55 ms, so a second is well past the end of the first tone.
  timer.advance(std::chrono::seconds(1));
  const Timer::TimePoint later = timer.now();
  speaker.tone(880, 1);
  EXPECT_TRUE(timer.sleeps.empty());
  EXPECT_EQ(sound.events.back().at, later);
}

TEST_F(SpeakerTest, LengthsAreTakenInWholeStepsOfATwentySecondTick) {
  struct Case {
    double ticks;
    int steps;
  };
  // Ties go to the even step: 1.5 and 2.5 steps both give 2. 0.03 tick is 0.66 step, so 1; 65535.4
  // ticks are 1441778.8 steps, so 1441779.
  for (const Case c : {Case{1.0, 22}, Case{0.2, 4}, Case{1.5 / 22, 2}, Case{2.5 / 22, 2},
                       Case{0.03, 1}, Case{65535.4, 65535 * 22 + 9}}) {
    SCOPED_TRACE(c.ticks);
    // Each case gets its own speaker, as a shared one would first wait out the tone of the case
    // before.
    testing::FakeTimer t;
    testing::FakeSound s{t};
    Speaker sp{s, t};
    sp.tone(440, c.ticks);
    ASSERT_EQ(s.events.size(), 1u);
    expectNear(s.events[0].length, steps(c.steps));
  }
}

TEST_F(SpeakerTest, LessThanHalfAStepQueuesNothingAndWaitsForNothing) {
  const Timer::TimePoint t0 = timer.now();
  speaker.tone(440, 2);
  speaker.tone(880, 0.01);
  speaker.tone(880, 0.5 / 22);  // half a step rounds to none
  EXPECT_EQ(sound.frequencies(), std::vector<int>{440});
  EXPECT_TRUE(timer.sleeps.empty());
  // Nothing was added to the wait: the next tone follows the first at once.
  speaker.tone(660, 1);
  expectNear(sound.events.back().at - t0, ticks(2));
}

TEST_F(SpeakerTest, LengthZeroStopsWhatSoundsAndDropsTheWait) {
  speaker.tone(440, 10);
  const Timer::TimePoint t0 = timer.now();
  speaker.tone(880, 0);
  ASSERT_EQ(sound.events.size(), 2u);
  EXPECT_EQ(sound.events[1].hertz, -1) << "a stop, not a tone";
  speaker.tone(660, 1);
  EXPECT_TRUE(timer.sleeps.empty());
  EXPECT_EQ(sound.events.back().hertz, 660);
  EXPECT_EQ(sound.events.back().at, t0);
}

TEST_F(SpeakerTest, FrequencyRangeEnds) {
  // 37.5 rounds to 38, and 0.4 rounds to 0, which is silence and not an error.
  for (const double hertz : {37.0, 32767.0, 36.5 + 1.0, 0.4}) {
    speaker.tone(hertz, 1);
  }
  EXPECT_EQ(sound.frequencies(), (std::vector<int>{37, 32767, 38, 0}));
}

TEST_F(SpeakerTest, OutOfRangeArgumentsEndTheProgram) {
  struct Case {
    double hertz;
    double ticks;
    std::string message;
  };
  const std::string illegal(message::kIllegalFunctionCall);
  // The sign of a length is checked before rounding: -0.001 tick would round to zero steps, yet it
  // is refused.
  const Case cases[] = {
      {20, 1, illegal},
      {1, 1, illegal},
      {36, 1, illegal},
      {36.5, 1, illegal},  // rounds to 36
      {-1, 1, illegal},
      {-37, 1, illegal},
      {440, -1, illegal},
      {440, -0.001, illegal},
      {440, 65536, illegal},
      {440, 65535.5, illegal},  // rounds to 65536
      {32768, 1, std::string(message::kOverflow)},
      {20, 0, illegal},  // checked before stopping
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.hertz) + " Hz, " + ::testing::PrintToString(c.ticks));
    try {
      speaker.tone(c.hertz, c.ticks);
      ADD_FAILURE() << "no error";
    } catch (const FatalError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.module(), "speaker");
    }
  }
  // A refused call leaves no trace, not even a stop.
  EXPECT_TRUE(sound.events.empty());
}

TEST_F(SpeakerTest, ProgramEndStopsAToneThatStillSounds) {
  speaker.tone(440, 5);
  speaker.stopAll();
  ASSERT_EQ(sound.events.size(), 2u);
  EXPECT_EQ(sound.events[1].hertz, -1);
  // Nothing sounds any more: no second stop.
  speaker.stopAll();
  EXPECT_EQ(sound.events.size(), 2u);
}

TEST(SpeakerEnd, DestructionStopsASoundingToneOnly) {
  testing::FakeTimer timer;
  testing::FakeSound sound{timer};
  {
    Speaker speaker{sound, timer};
    speaker.tone(440, 5);
  }
  EXPECT_EQ(sound.events.size(), 2u);
  EXPECT_EQ(sound.events.back().hertz, -1);

  // The fake sound outlives both speakers, so the events of the first must go before the second is
  // counted.
  sound.events.clear();
  {
    Speaker speaker{sound, timer};
    speaker.tone(440, 1);
    timer.advance(std::chrono::seconds(1));
  }
  EXPECT_EQ(sound.frequencies(), std::vector<int>{440});
  EXPECT_EQ(sound.events.size(), 1u);
}

}  // namespace
}  // namespace garland
