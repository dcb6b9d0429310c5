// Clock: the date and time texts of the clock box, from the local time.
// TimeSource is the boundary to the system clock.
#pragma once

#include <chrono>
#include <string>

namespace garland {

struct LocalTime {
  int year = 2000;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;  // 0..59
  int hundredths = 0;
};

class TimeSource {
 public:
  virtual ~TimeSource() = default;
  virtual LocalTime now() = 0;
};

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
