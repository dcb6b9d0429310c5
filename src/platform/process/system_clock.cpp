#include "platform/process/system_clock.h"

#include <cerrno>
#include <ctime>

namespace garland {

LocalTime SystemTimeSource::now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return at(ts);
}

LocalTime SystemTimeSource::at(const timespec& reading) {
  // Local time changes its offset only on a whole second, so one conversion
  // serves every reading of the same second.
  if (reading.tv_sec != convertedSecond_) {
    localtime_r(&reading.tv_sec, &converted_);
    convertedSecond_ = reading.tv_sec;
  }
  const tm& local = converted_;
  LocalTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  // A leap second reads as the last second of the minute.
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  t.hundredths = static_cast<int>(reading.tv_nsec / 10'000'000);
  return t;
}

void SystemTimer::sleepUntil(TimePoint deadline) {
  // steady_clock is CLOCK_MONOTONIC on Linux, so its time points are
  // deadlines of that clock.
  const auto since = deadline.time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  if (ns <= 0) return;
  timespec when{};
  when.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
  when.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
  }
}

}  // namespace garland
