// SystemTimeSource and SystemTimer on the real clocks.
#include "platform/process/system_clock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>
#include <ctime>

namespace garland {
namespace {

TEST(SystemTimeSource, GivesTheLocalTimeWithHundredths) {
  // Whole seconds read on both sides bracket the reading, even when a second ticks over in
  // between.
  const std::time_t before = std::time(nullptr);
  SystemTimeSource source;
  const LocalTime t = source.now();
  const std::time_t after = std::time(nullptr);

  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
  std::tm local{};
  local.tm_year = t.year - 1900;
  local.tm_mon = t.month - 1;
  local.tm_mday = t.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  // -1 lets mktime decide whether daylight saving applies; 0 could put the result an hour off.
  local.tm_isdst = -1;
  const std::time_t read = std::mktime(&local);
  EXPECT_GE(read, before);
  EXPECT_LE(read, after);
}

// A real handler is needed: SIG_IGN would discard the alarm without interrupting the sleep.
extern "C" void ignoreAlarm(int) {}

TEST(SystemTimer, SleepsToTheDeadlineThroughSignals) {
  // An alarm every 2 ms cuts the sleep short again and again.
  struct sigaction action {};
  action.sa_handler = ignoreAlarm;
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &action, &old), 0);
  itimerval every{{0, 2000}, {0, 2000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);

  SystemTimer timer;
  // 30 ms spans about fifteen alarms, so a sleep ending at the first would wake near 2 ms.
  const Timer::TimePoint deadline = timer.now() + std::chrono::milliseconds(30);
  timer.sleepUntil(deadline);
  const Timer::TimePoint woke = timer.now();

  // Disarmed before the old action returns, since SIGALRM's default would end the process.
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  EXPECT_GE(woke, deadline);
}

}  // namespace
}  // namespace garland
