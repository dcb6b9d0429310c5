// SystemTimeSource converts a clock reading to the calendar once a second:
// every reading must still give what a fresh conversion gives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>

#include "platform/process/system_clock.h"

namespace garland {
namespace {

// Runs the test in a time zone with summer time, put back afterwards. The
// environment is read and written on the test's thread only; SystemTimeSource
// starts no thread.
class ZoneScope {
 public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;  // NOLINT(concurrency-mt-unsafe): one thread
    setenv("TZ", zone, 1);                           // NOLINT(concurrency-mt-unsafe): one thread
    tzset();
  }
  ~ZoneScope() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);  // NOLINT(concurrency-mt-unsafe): one thread
    } else {
      unsetenv("TZ");  // NOLINT(concurrency-mt-unsafe): one thread
    }
    tzset();
  }
  // Each puts the zone back once.
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  std::optional<std::string> old_;
};

struct Reading {
  time_t seconds;
  long nanoseconds;
  const char* what;
};

// 2023-03-26 01:00:00 UTC: in CET the clocks go from 02:00 to 03:00.
constexpr time_t kSpringForward = 1679792400;
constexpr time_t kDay = 86400;

TEST(SystemTimeSource, EveryReadingMatchesAFreshConversion) {
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const Reading readings[] = {
      {kSpringForward - 2, 0, "first reading"},
      {kSpringForward - 2, 490'000'000, "same second, later hundredths"},
      {kSpringForward - 1, 999'999'999, "next second, last nanosecond"},
      {kSpringForward, 0, "summer time begins"},
      {kSpringForward, 10'000'000, "same second after the change"},
      {kSpringForward - 3600, 500'000'000, "clock set back an hour"},
      {kSpringForward + 40 * kDay, 0, "forty days later"},
      {kSpringForward + 40 * kDay + 59, 980'000'000, "end of that minute"},
  };
  SystemTimeSource source;
  for (const Reading& r : readings) {
    SCOPED_TRACE(r.what);
    const LocalTime t = source.at(timespec{r.seconds, r.nanoseconds});
    std::tm expected{};
    localtime_r(&r.seconds, &expected);
    EXPECT_EQ(t.year, expected.tm_year + 1900);
    EXPECT_EQ(t.month, expected.tm_mon + 1);
    EXPECT_EQ(t.day, expected.tm_mday);
    EXPECT_EQ(t.hour, expected.tm_hour);
    EXPECT_EQ(t.minute, expected.tm_min);
    EXPECT_EQ(t.second, expected.tm_sec);
    EXPECT_EQ(t.hundredths, r.nanoseconds / 10'000'000);
  }
}

TEST(SystemTimeSource, SummerTimeShowsInTheHourAcrossOneSecond) {
  ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  SystemTimeSource source;
  const LocalTime before = source.at(timespec{kSpringForward - 1, 990'000'000});
  const LocalTime after = source.at(timespec{kSpringForward, 0});
  EXPECT_EQ(before.hour, 1);
  EXPECT_EQ(before.minute, 59);
  EXPECT_EQ(before.second, 59);
  EXPECT_EQ(before.hundredths, 99);
  EXPECT_EQ(after.hour, 3);
  EXPECT_EQ(after.minute, 0);
  EXPECT_EQ(after.second, 0);
}

}  // namespace
}  // namespace garland
