// GpioOutput on the GPIO chips of the fake_gpiochip library, preloaded in
// place of the kernel's character devices: what each line's level is after
// each byte, at the start and at the end.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lamps/gpio_output.h"
#include "support/fakes.h"

namespace garland {
namespace {

// The fake chips take their instructions from the environment; only the
// test's thread touches it.
void setFake(const char* name, const char* value) {
  setenv(name, value, 1);  // NOLINT(concurrency-mt-unsafe): one thread, see above
}
void clearFake(const char* name) {
  unsetenv(name);  // NOLINT(concurrency-mt-unsafe): one thread, see above
}

PortIndex lpt(std::size_t n) {
  return PortIndex::all()[n - 1];
}

// The relay board of the README: LPT1 on lines 17, 27, 22 and 23.
GpioLines board(bool activeLow = false) {
  GpioLines lines;
  lines.chip = "gpiochip0";
  lines.lines[0] = {17, 27, 22, 23};
  lines.activeLow = activeLow;
  return lines;
}

class InterposedGpio : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dlsym(RTLD_DEFAULT, "garland_fake_gpiochip_loaded"), nullptr)
        << "run with LD_PRELOAD naming libfake_gpiochip.so";
    setFake("GARLAND_FAKE_GPIO_LOG", (dir.path() / "log").c_str());
    clearFake("GARLAND_FAKE_GPIO_FAIL");
  }
  void TearDown() override {
    clearFake("GARLAND_FAKE_GPIO_LOG");
    clearFake("GARLAND_FAKE_GPIO_FAIL");
  }

  // The log's lines, the time stamps of the levels cut off.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    if (!std::filesystem::exists(dir.path() / "log")) return out;
    std::istringstream in(dir.read("log"));
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("levels ")) line.erase(line.rfind(' '));
      out.push_back(line);
    }
    return out;
  }

  testing::ScratchDirectory dir;
  GpioOutput::Clock::time_point now{};
  std::function<GpioOutput::Clock::time_point()> clock = [this] { return now; };
  // What the output said of ports it could not have.
  std::vector<std::string> reports;
  GpioOutput::Report report = [this](const std::string& line) { reports.push_back(line); };
};

TEST_F(InterposedGpio, EachBitDrivesItsLineAndTheEndPutsEveryLineOff) {
  {
    GpioOutput gpio(board(), clock);
    gpio.writeData(lpt(1), 0b0101);
    gpio.writeData(lpt(1), 0b1010);
    gpio.writeData(lpt(1), 0xFF);  // D4-D7 have no lines
  }
  const std::vector<std::string> expected{
      "request 0 17 27 22 23",
      "levels 0 17=0 27=0 22=0 23=0",  // off from the request on
      "levels 0 17=1 27=0 22=1 23=0", "levels 0 17=0 27=1 22=0 23=1",
      "levels 0 17=1 27=1 22=1 23=1",
      "levels 0 17=0 27=0 22=0 23=0",  // off before the lines go
      "release 0 17 27 22 23",
  };
  EXPECT_EQ(events(), expected);
}

TEST_F(InterposedGpio, ActiveLowLightsALampByALowLineAndOffIsHigh) {
  {
    GpioOutput gpio(board(true), clock);
    gpio.writeData(lpt(1), 0b0001);
  }
  const std::vector<std::string> expected{
      "request 0 17 27 22 23",        "levels 0 17=1 27=1 22=1 23=1",
      "levels 0 17=0 27=1 22=1 23=1", "levels 0 17=1 27=1 22=1 23=1",
      "release 0 17 27 22 23",
  };
  EXPECT_EQ(events(), expected);
}

TEST_F(InterposedGpio, APortWithoutLinesIsAPortThatIsNotThere) {
  GpioOutput gpio(board(), clock, report);
  gpio.writeData(lpt(2), 0b0001);
  gpio.writeData(lpt(3), 0b0001);
  now += GpioOutput::kRetryAfter;
  gpio.writeData(lpt(2), 0b0001);  // named once, however often it is tried
  EXPECT_TRUE(events().empty());
  const std::vector<std::string> named{"LPT2: no GPIO lines are given for it",
                                       "LPT3: no GPIO lines are given for it"};
  EXPECT_EQ(reports, named);
  gpio.writeData(lpt(1), 0b0001);
  EXPECT_EQ(reports, named);
  EXPECT_EQ(events().size(), 3U);
}

TEST_F(InterposedGpio, ALineHeldElsewhereLeavesItsPortDarkAndTheOthersLit) {
  GpioLines lines = board();
  lines.lines[1] = {5, 27};  // line 27 is LPT1's already
  GpioOutput gpio(lines, clock, report);
  gpio.writeData(lpt(1), 0b0001);
  gpio.writeData(lpt(2), 0b0011);
  EXPECT_EQ(reports, std::vector<std::string>{
                         "LPT2: the lines 5,27 of /dev/gpiochip0 cannot be had: Device or "
                         "resource busy (tried again every second)"});
  const std::vector<std::string> expected{
      "request 0 17 27 22 23",
      "levels 0 17=0 27=0 22=0 23=0",
      "levels 0 17=1 27=0 22=0 23=0",
  };
  EXPECT_EQ(events(), expected);
}

TEST_F(InterposedGpio, AChipThatCannotBeHadIsTriedAgainEverySecond) {
  for (const char* failure : {"open", "access"}) {
    SCOPED_TRACE(failure);
    setFake("GARLAND_FAKE_GPIO_FAIL", failure);
    {
      reports.clear();
      GpioOutput gpio(board(), clock, report);
      gpio.writeData(lpt(1), 1);
      const std::string why =
          std::string_view(failure) == "open" ? "No such file or directory" : "Permission denied";
      EXPECT_EQ(reports, std::vector<std::string>{"LPT1: the lines 17,27,22,23 of /dev/gpiochip0 "
                                                  "cannot be had: " +
                                                  why + " (tried again every second)"});
      clearFake("GARLAND_FAKE_GPIO_FAIL");
      now += GpioOutput::kRetryAfter - std::chrono::milliseconds(1);
      gpio.writeData(lpt(1), 1);
      EXPECT_TRUE(events().empty()) << "tried again too soon";
      EXPECT_EQ(reports.size(), 1U) << "named once";
      now += std::chrono::milliseconds(1);
      gpio.writeData(lpt(1), 1);
      gpio.writeData(lpt(1), 1);
      ASSERT_EQ(reports.size(), 2U);
      EXPECT_EQ(reports[1], "LPT1: its lines can be had now; its lamps follow the show again");
      ASSERT_EQ(events().size(), 4U);
      EXPECT_EQ(events()[2], "levels 0 17=1 27=0 22=0 23=0");
    }
    std::filesystem::remove(dir.path() / "log");
  }
}

// A crash drives every line held off from the crash handler, and the
// program still dies by the crash.
TEST_F(InterposedGpio, ACrashPutsEveryLineHeldOff) {
  GpioLines lines = board(true);
  lines.lines[2] = {5};
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    GpioOutput gpio(lines, clock, report);
    gpio.writeData(lpt(1), 0b0011);
    gpio.writeData(lpt(3), 1);
    raise(SIGSEGV);
    _exit(99);  // not reached
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::vector<std::string> expected{
      "request 0 17 27 22 23",
      "levels 0 17=1 27=1 22=1 23=1",
      "levels 0 17=0 27=0 22=1 23=1",
      "request 0 5",
      "levels 0 5=1",
      "levels 0 5=0",
      "levels 0 17=1 27=1 22=1 23=1",  // off: high on an active-low board
      "levels 0 5=1",
  };
  EXPECT_EQ(events(), expected);
}

}  // namespace
}  // namespace garland
