// ParallelPortOutput on the default device paths, run with the fake_parport library
// preloaded in place of the parallel-port devices.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "devices/lamp_port.h"
#include "platform/lamps/parallel_port_output.h"
#include "support/fakes.h"
#include "support/port_at.h"

namespace garland {
namespace {

using Bytes = std::vector<std::pair<int, int>>;  // device number, byte

// The fake devices take their instructions from the environment (the
// GARLAND_FAKE_PARPORT_ variables). Only the test's thread reads and writes
// it: ParallelPortOutput opens the devices on the thread that writes.
void setFake(const char* name, const char* value) {
  setenv(name, value, 1);  // NOLINT(concurrency-mt-unsafe): one thread, see above
}
void clearFake(const char* name) {
  unsetenv(name);  // NOLINT(concurrency-mt-unsafe): one thread, see above
}

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++n;
  return n;
}

class InterposedPort : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dlsym(RTLD_DEFAULT, "garland_fake_parport_loaded"), nullptr)
        << "run with LD_PRELOAD naming libfake_parport.so";
    setFake("GARLAND_FAKE_PARPORT_LOG", (dir.path() / "log").c_str());
    clearFake("GARLAND_FAKE_PARPORT_FAIL");
  }
  void TearDown() override {
    clearFake("GARLAND_FAKE_PARPORT_LOG");
    clearFake("GARLAND_FAKE_PARPORT_FAIL");
    clearFake("GARLAND_FAKE_PARPORT_MISSING_WHILE");
  }

  Bytes logged() const {
    Bytes out;
    if (!dir.exists("log")) return out;
    std::istringstream in(dir.read("log"));
    int device = 0;
    int byte = 0;
    long long ns = 0;
    long long last = 0;
    while (in >> device >> byte >> ns) {
      EXPECT_GE(ns, last);
      last = ns;
      out.emplace_back(device, byte);
    }
    return out;
  }

  testing::ScratchDirectory dir;
};

TEST_F(InterposedPort, LampByteGoesToTheDeviceOfItsPort) {
  ParallelPortOutput device;
  LampPort port(device);
  port.write(testing::portAt(888), 13);
  EXPECT_EQ(logged(), (Bytes{{0, 13}}));
  port.write(testing::portAt(632), 5);
  port.write(testing::portAt(956), 255);
  port.write(testing::portAt(888), 0);
  EXPECT_EQ(logged(), (Bytes{{0, 13}, {1, 5}, {2, 255}, {0, 0}}));
}

TEST_F(InterposedPort, NoPortChosenWritesNothing) {
  ParallelPortOutput device;
  LampPort port(device);
  port.write(testing::portAt(0), 13);
  port.write(testing::portAt(889), 13);
  EXPECT_EQ(logged(), Bytes{});
}

TEST_F(InterposedPort, DeviceStaysOpenUntilThePortGoes) {
  const std::size_t before = openDescriptors();
  {
    ParallelPortOutput device;
    LampPort port(device);
    for (int i = 0; i < 20; ++i) port.write(testing::portAt(888), i);
    EXPECT_EQ(openDescriptors(), before + 1);
    port.write(testing::portAt(632), 1);
    EXPECT_EQ(openDescriptors(), before + 2);
  }
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(logged().size(), 21u);
}

TEST(InterposedPortFailure, MissingOrHeldDeviceIsSilent) {
  for (const char* failure : {"open", "claim"}) {
    SCOPED_TRACE(failure);
    testing::ScratchDirectory dir;
    setFake("GARLAND_FAKE_PARPORT_LOG", (dir.path() / "log").c_str());
    setFake("GARLAND_FAKE_PARPORT_FAIL", failure);
    const std::size_t before = openDescriptors();
    {
      ParallelPortOutput device;
      LampPort port(device);
      port.write(testing::portAt(888), 13);
      port.write(testing::portAt(632), 13);
      EXPECT_EQ(openDescriptors(), before);
    }
    EXPECT_FALSE(dir.exists("log"));
    clearFake("GARLAND_FAKE_PARPORT_FAIL");
    clearFake("GARLAND_FAKE_PARPORT_LOG");
  }
}

TEST_F(InterposedPort, PortThatCouldNotBeHadIsTriedAgainOnceASecond) {
  // The devices are missing while this file exists.
  dir.write("missing", "");
  setFake("GARLAND_FAKE_PARPORT_MISSING_WHILE", (dir.path() / "missing").c_str());
  ParallelPortOutput::Clock::time_point now{};
  ParallelPortOutput device("/dev/parport", [&] { return now; });
  LampPort port(device);

  port.write(testing::portAt(888), 1);  // missing: tried now, next try a second later
  std::filesystem::remove(dir.path() / "missing");
  port.write(testing::portAt(888), 2);
  now += std::chrono::milliseconds(999);
  port.write(testing::portAt(888), 3);
  port.write(testing::portAt(632), 4);  // another port is tried on its own
  EXPECT_EQ(logged(), (Bytes{{1, 4}}));

  now += std::chrono::milliseconds(1);
  port.write(testing::portAt(888), 5);  // a second after the failed try: the port appears
  port.write(testing::portAt(888), 6);
  EXPECT_EQ(logged(), (Bytes{{1, 4}, {0, 5}, {0, 6}}));
}

TEST_F(InterposedPort, HeldPortIsTriedAgainOnlyAfterTheRetryTime) {
  ParallelPortOutput::Clock::time_point now{};
  ParallelPortOutput device("/dev/parport", [&] { return now; });
  LampPort port(device);
  setFake("GARLAND_FAKE_PARPORT_FAIL", "claim");
  port.write(testing::portAt(888), 1);
  clearFake("GARLAND_FAKE_PARPORT_FAIL");
  for (int i = 0; i < 10; ++i) {
    now += std::chrono::milliseconds(90);
    port.write(testing::portAt(888), 2);  // not on every write: within the second, none
  }
  EXPECT_EQ(logged(), Bytes{});
  now += std::chrono::milliseconds(100);
  port.write(testing::portAt(888), 3);
  EXPECT_EQ(logged(), (Bytes{{0, 3}}));
}

// The operator hears why a port's lamps are dark once, with the reason, and
// once more when the port can be had after all; never on the retries
// between, and never for a port that works.
TEST_F(InterposedPort, APortThatCannotBeHadIsNamedOnceAndAgainWhenItComesBack) {
  struct Case {
    const char* failure;  // GARLAND_FAKE_PARPORT_FAIL
    const char* reason;
  };
  for (const Case& c : {Case{"open", "cannot be opened: No such file or directory"},
                        Case{"claim", "cannot be claimed: No such device or address"}}) {
    SCOPED_TRACE(c.failure);
    std::vector<std::string> notes;
    ParallelPortOutput::Clock::time_point now{};
    ParallelPortOutput device(
        "/dev/parport", [&] { return now; },
        [&](const std::string& line) { notes.push_back(line); });
    LampPort port(device);
    port.write(testing::portAt(632), 7);  // LPT2 works throughout
    setFake("GARLAND_FAKE_PARPORT_FAIL", c.failure);
    port.write(testing::portAt(888), 1);
    for (int i = 0; i < 5; ++i) {
      now += ParallelPortOutput::kRetryAfter;
      port.write(testing::portAt(888), 2);  // tried again, and failed again
    }
    EXPECT_EQ(notes,
              (std::vector<std::string>{"garland: LPT1 (/dev/parport0) " + std::string(c.reason) +
                                        "; its lamps stay dark until it can be had"}));
    clearFake("GARLAND_FAKE_PARPORT_FAIL");
    now += ParallelPortOutput::kRetryAfter;
    port.write(testing::portAt(888), 3);
    port.write(testing::portAt(888), 4);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1],
              "garland: LPT1 (/dev/parport0) can be had now; its lamps follow the show "
              "again");
  }
}

// A crash switches off every port the output holds, from the crash
// handler, and the program still dies by the crash.
TEST_F(InterposedPort, ACrashSwitchesEveryHeldPortOff) {
  const pid_t pid = fork();
  if (pid == 0) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    ParallelPortOutput device;
    LampPort port(device);
    port.write(testing::portAt(888), 13);
    port.write(testing::portAt(956), 9);
    raise(SIGSEGV);
    _exit(99);  // not reached
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(logged(), (Bytes{{0, 13}, {2, 9}, {0, 0}, {2, 0}}));
}

}  // namespace
}  // namespace garland
