// SystemTimeSource and SystemTimer: the local time of day and the monotonic
// clock of the system, the sleep every wait of the program goes through.
#pragma once

#include <ctime>

#include "boundary/time_source.h"
#include "boundary/timer.h"

namespace garland {

// The local date and time, with hundredths of a second. The clock box asks
// for it after every lamp fragment and on every pass of a key loop, so the
// calendar conversion is done once a second and reused within it.
class SystemTimeSource final : public TimeSource {
 public:
  LocalTime now() override;
  // The local time of a CLOCK_REALTIME reading.
  LocalTime at(const timespec& reading);

 private:
  time_t convertedSecond_ = -1;
  tm converted_{};
};

// The steady clock; sleeps to an absolute deadline of the monotonic clock,
// so that a signal that cuts a sleep short does not stretch it.
class SystemTimer final : public Timer {
 public:
  TimePoint now() override { return Clock::now(); }
  void sleepUntil(TimePoint deadline) override;
};

}  // namespace garland
