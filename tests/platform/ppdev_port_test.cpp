// PpdevPort on device paths in a scratch directory, where nothing is a
// parallel port. The bytes themselves are checked by ppdev_interposed_check.
#include "platform/ppdev_port.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/port_table.h"
#include "support/fakes.h"

namespace garland {
namespace {

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(PpdevPort, PortsMapToTheirDevices) {
  const PpdevPort standard;
  EXPECT_EQ(standard.devicePath(*findPortByDigit('1')), "/dev/parport0");
  EXPECT_EQ(standard.devicePath(*findPortByDigit('2')), "/dev/parport1");
  EXPECT_EQ(standard.devicePath(*findPortByDigit('3')), "/dev/parport2");
  const PpdevPort elsewhere("/tmp/pp");
  EXPECT_EQ(elsewhere.devicePath(*findPortByAddress(956)), "/tmp/pp2");
}

TEST(PpdevPort, MissingDeviceTakesTheBytesNowhere) {
  testing::ScratchDirectory dir;
  const std::size_t before = openDescriptors();
  {
    PpdevPort port((dir.path() / "parport").string());
    for (const auto& entry : kPortTable) port.writeData(entry, 13);
    EXPECT_EQ(openDescriptors(), before);
  }
  EXPECT_EQ(openDescriptors(), before);
}

TEST(PpdevPort, DeviceThatCannotBeClaimedIsClosedAndNeverWritten) {
  // A plain file opens but refuses the claim, as a port held by another
  // driver does.
  testing::ScratchDirectory dir;
  dir.write("parport0", "");
  const std::size_t before = openDescriptors();
  PpdevPort port((dir.path() / "parport").string());
  port.writeData(*findPortByAddress(888), 13);
  port.writeData(*findPortByAddress(888), 14);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(dir.read("parport0"), "");
}

}  // namespace
}  // namespace garland
