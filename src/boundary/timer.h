// Timer: the monotonic clock and the sleep that every wait of the system
// uses (pauses of the show, tone lengths, the short pause of the error
// report). The Linux realisation sleeps; the tests use a fake that only
// moves its clock forward.
#pragma once

#include <chrono>

namespace garland {

class Timer {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;
  using Duration = Clock::duration;

  virtual ~Timer() = default;
  virtual TimePoint now() = 0;
  // Returns at the deadline, or at once when it has passed. Never spins.
  virtual void sleepUntil(TimePoint deadline) = 0;
};

}  // namespace garland
