// Speaker: tones of a given frequency and length, queued one after another.
// The timing (lengths in steps of 1/22 tick, each request waiting for the
// tone before it) is kept here over SoundOutput, which only makes sound.
#pragma once

#include <chrono>

#include "boundary/sound_output.h"
#include "boundary/timer.h"

namespace garland {

class Speaker {
 public:
  // One PC clock tick.
  static constexpr double kTicksPerSecond = 18.2;
  // Lengths are taken in steps of 1/22 tick.
  static constexpr double kStepsPerTick = 22.0;

  // `timer` is the one the speaker waits on; the application hands it a
  // timer that brings the screen up to date before it sleeps.
  Speaker(SoundOutput& output, Timer& timer) : output_(output), timer_(timer) {}
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  ~Speaker();

  // Frequency 0 is silence, 37..32767 a tone; length in ticks. Out of range
  // values raise "Illegal function call".
  void tone(double hertz, double ticks);

  // Stops a tone that still sounds (program end).
  void stopAll();

 private:
  SoundOutput& output_;
  Timer& timer_;
  Timer::TimePoint busyUntil_{};  // when the tone queued last ends
};

}  // namespace garland
