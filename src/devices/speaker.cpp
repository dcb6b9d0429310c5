/*
 * Plays tones one after another by sleeping until the last one ends. tone checks its arguments,
 * turns ticks into nanoseconds, waits for busyUntil_, starts the output and moves busyUntil_ to
 * the new end. stopAll, which the destructor also calls, cuts a running tone short.
 */
#include "devices/speaker.h"

#include "core/fatal_error.h"
#include "core/whole_number.h"

namespace garland {

namespace {

constexpr int kLowestTone = 37;
constexpr double kLongestTicks = 65536.0;

// The length of `steps` steps of 1/22 tick.
std::chrono::nanoseconds stepLength(long long steps) {
  const double seconds =
      static_cast<double>(steps) / (Speaker::kStepsPerTick * Speaker::kTicksPerSecond);
  return std::chrono::nanoseconds(roundHalfEven(seconds * 1e9));
}

}  // namespace

Speaker::~Speaker() {
  stopAll();
}

void Speaker::tone(double hertz, double ticks) {
  const int frequency = wholeNumber(hertz);
  if (frequency != 0 && frequency < kLowestTone) raiseFatal(message::kIllegalFunctionCall);
  // The negated test also catches NaN; 65535.5 rounds to 65536 and is refused.
  if (!(ticks >= 0.0) || roundHalfEven(ticks) >= static_cast<long long>(kLongestTicks))
    raiseFatal(message::kIllegalFunctionCall);

  if (ticks == 0.0) {
    // Stops what sounds and drops what waits.
    output_.stop();
    busyUntil_ = timer_.now();
    return;
  }

  const long long steps = roundHalfEven(ticks * kStepsPerTick);
  // Less than half a step, such as 0.02 ticks (0.44 steps), neither sounds nor waits.
  if (steps == 0) return;
  const std::chrono::nanoseconds length = stepLength(steps);

  if (busyUntil_ > timer_.now()) timer_.sleepUntil(busyUntil_);
  // Read again after the sleep, so a late wake-up does not shorten the time counted for this tone.
  const Timer::TimePoint start = timer_.now();
  output_.start(frequency, length);
  busyUntil_ = start + std::chrono::duration_cast<Timer::Duration>(length);
}

void Speaker::stopAll() {
  const Timer::TimePoint now = timer_.now();
  if (busyUntil_ > now) {
    output_.stop();
    busyUntil_ = now;
  }
}

}  // namespace garland
