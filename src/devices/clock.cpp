#include "devices/clock.h"

#include <cstdio>

namespace garland {

namespace {

constexpr int kSecondsPerDay = 24 * 60 * 60;

}  // namespace

std::string Clock::timeText() {
  const LocalTime t = source_.now();
  lastHundredths_ = t.hundredths;
  // Rounded to the nearest second; past midnight the hours wrap to 00, the
  // date stays as it is.
  int seconds = (t.hour * 60 + t.minute) * 60 + t.second + (t.hundredths >= 50 ? 1 : 0);
  seconds %= kSecondsPerDay;
  if (seconds < 0) seconds += kSecondsPerDay;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

std::chrono::milliseconds Clock::untilTimeTextChanges() const {
  const int h = lastHundredths_ < 50 ? lastHundredths_ : lastHundredths_ - 100;
  return std::chrono::milliseconds(10 * (50 - h));
}

std::string Clock::dateText() {
  const LocalTime t = source_.now();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month, t.day, t.year);
  return text;
}

}  // namespace garland
