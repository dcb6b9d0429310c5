// Clock: the date and time texts of the clock box, from the local time.
#pragma once

#include <chrono>
#include <string>

#include "boundary/time_source.h"

namespace garland {

class Clock {
 public:
  explicit Clock(TimeSource& source) : source_(source) {}
  // HH:MM:SS, rounded to the nearest second.
  std::string timeText();
  // MM-DD-YYYY.
  std::string dateText();
  // How long after the reading of the last timeText its text changes: at
  // the next half second of the time source, where the rounding moves on
  // (counted in whole hundredths, so never early).
  std::chrono::milliseconds untilTimeTextChanges() const;

 private:
  TimeSource& source_;
  int lastHundredths_ = 0;
};

}  // namespace garland
