/*
 * Drives the clock from a time source that the tests set by hand, and checks its two texts and the
 * wait until the time text changes. The time is rounded to the nearest second, with carries up to
 * midnight, while the date comes from the reading as it stands. untilTimeTextChanges() counts from
 * the reading that timeText() last showed, so timeText() has to be called first. The clock reads
 * the source on each text call, so a test may change source.time after building it.
 */
#include "devices/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>

#include "support/fakes.h"

namespace garland {
namespace {

struct TimeCase {
  int hour, minute, second, hundredths;
  std::string expected;
  // The time as hh:mm:ss.cc (or, for a test name, hhmmss_cc).
  std::string time(std::string_view between, std::string_view beforeHundredths) const {
    const auto two = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return two(hour) + std::string(between) + two(minute) + std::string(between) + two(second) +
           std::string(beforeHundredths) + two(hundredths);
  }
  friend void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.time(":", "."); }
};

class ClockTimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ClockTimeText, RoundsToTheNearestSecondWithCarries) {
  const TimeCase& c = GetParam();
  testing::FakeTimeSource source;
  source.time = {2002, 3, 7, c.hour, c.minute, c.second, c.hundredths};
  Clock clock(source);
  EXPECT_EQ(clock.timeText(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClockTimeText,
    ::testing::Values(TimeCase{9, 5, 7, 49, "09:05:07"}, TimeCase{9, 5, 7, 50, "09:05:08"},
                      TimeCase{9, 5, 59, 99, "09:06:00"}, TimeCase{9, 59, 59, 50, "10:00:00"},
                      TimeCase{23, 59, 59, 50, "00:00:00"}, TimeCase{23, 59, 59, 49, "23:59:59"},
                      TimeCase{0, 0, 0, 0, "00:00:00"}, TimeCase{12, 34, 56, 0, "12:34:56"}),
    [](const ::testing::TestParamInfo<TimeCase>& param) {
      // A test name may hold letters, digits and underscores, so the colons and the point are left
      // out: 09:05:07.49 becomes at090507_49.
      return "at" + param.param.time("", "_");
    });

TEST(ClockTimeText, ChangesNextAtTheHalfSecondFromTheReadingItShows) {
  // The text moves on where its rounding does: at .50 of every second.
  const std::pair<int, int> cases[] = {{0, 500},   {30, 200}, {49, 10},
                                       {50, 1000}, {75, 750}, {99, 510}};
  testing::FakeTimeSource source;
  Clock clock(source);
  // The wait runs to the next .50: from .30 it is 20 hundredths, or 200 ms, and from .99 it is 51
  // hundredths, or 510 ms. At exactly .50 the text has just changed, so a full second is left.
  for (const auto& [hundredths, milliseconds] : cases) {
    source.time = {2002, 3, 7, 23, 59, 59, hundredths};
    clock.timeText();
    source.time.hundredths = 0;  // a later reading does not count
    EXPECT_EQ(clock.untilTimeTextChanges(), std::chrono::milliseconds(milliseconds)) << hundredths;
  }
}

TEST(ClockDateText, MonthDayYearWithLeadingZeros) {
  testing::FakeTimeSource source;
  Clock clock(source);
  source.time = {2002, 3, 7, 10, 0, 0, 0};
  EXPECT_EQ(clock.dateText(), "03-07-2002");
  source.time = {1999, 12, 31, 0, 0, 0, 0};
  EXPECT_EQ(clock.dateText(), "12-31-1999");
}

TEST(ClockDateText, HoursWrapButTheDateStays) {
  // Half a second before midnight the time already reads 00:00:00 while
  // the date is still that of the day ending.
  testing::FakeTimeSource source;
  source.time = {2002, 3, 7, 23, 59, 59, 75};
  Clock clock(source);
  EXPECT_EQ(clock.timeText(), "00:00:00");
  EXPECT_EQ(clock.dateText(), "03-07-2002");
}

}  // namespace
}  // namespace garland
