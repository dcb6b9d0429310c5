// SystemTimeSource and SystemTimer: the local time of day and the monotonic
// clock of the system, the sleep every wait of the program goes through.
#pragma once

#include "console/clock.h"
#include "console/timer.h"

namespace garland {

// The local date and time, with hundredths of a second.
class SystemTimeSource final : public TimeSource {
 public:
  LocalTime now() override;
};

// The steady clock; sleeps to an absolute deadline of the monotonic clock,
// so that a signal that cuts a sleep short does not stretch it.
class SystemTimer final : public Timer {
 public:
  TimePoint now() override { return Clock::now(); }
  void sleepUntil(TimePoint deadline) override;
};

}  // namespace garland
