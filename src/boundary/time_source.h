// TimeSource: the local time of day as the clock box reads it, the boundary
// to the system clock (the wall clock, which may jump; Timer is the
// monotonic one).
#pragma once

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

}  // namespace garland
