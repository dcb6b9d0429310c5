// GpioOutput where nothing is a GPIO chip. The lines themselves are checked
// by gpio_interposed_check.
#include "platform/lamps/gpio_output.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/fakes.h"
#include "support/under_emulator.h"

namespace garland {
namespace {

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(GpioOutput, AChipIsNamedOrGivenByItsPath) {
  EXPECT_EQ(GpioOutput(GpioLines{"gpiochip0", {}, false}).chipPath(), "/dev/gpiochip0");
  EXPECT_EQ(GpioOutput(GpioLines{"/dev/gpiochip4", {}, false}).chipPath(), "/dev/gpiochip4");
}

// A file or a FIFO in the chip's place is no chip: refused at once (a FIFO
// without a writer would hold up an open that waits), nothing kept open.
TEST(GpioOutput, WhatIsNoChipIsRefusedAtOnceAndNothingStaysOpen) {
  testing::ScratchDirectory dir;
  dir.write("file", "");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  for (const char* name : {"file", "fifo", "missing"}) {
    SCOPED_TRACE(name);
    const std::size_t before = openDescriptors();
    {
      std::vector<std::string> reports;
      const std::string chip = (dir.path() / name).string();
      GpioOutput gpio(GpioLines{chip, {{{1, 2}, {}, {}}}, false}, GpioOutput::Clock::now,
                      [&](const std::string& line) { reports.push_back(line); });
      gpio.writeData(PortIndex::all()[0], 1);
      std::string named = "LPT1: the lines 1,2 of " + chip;
      named += " cannot be had: ";
      // The emulator knows no GPIO ioctl: ENOSYS in place of the kernel's ENOTTY.
      constexpr int kNoChip = testing::kUnderTheEmulator ? ENOSYS : ENOTTY;
      named +=
          std::generic_category().message(std::string_view(name) == "missing" ? ENOENT : kNoChip);
      named += " (tried again every second)";
      EXPECT_EQ(reports, std::vector<std::string>{named});
      EXPECT_EQ(openDescriptors(), before);
    }
    EXPECT_EQ(openDescriptors(), before);
  }
  EXPECT_EQ(dir.read("file"), "");
}

}  // namespace
}  // namespace garland
