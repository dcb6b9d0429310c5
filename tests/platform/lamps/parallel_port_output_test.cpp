// ParallelPortOutput on device paths in a scratch directory, where nothing is a
// parallel port. The bytes themselves are checked by ppdev_interposed_check.
#include "platform/lamps/parallel_port_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/port_table.h"
#include "support/fakes.h"
#include "support/port_at.h"

namespace garland {
namespace {

PortIndex portAt(int address) {
  return testing::portAt(address).value();
}

std::size_t openDescriptors() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

TEST(ParallelPortOutput, PortsMapToTheirDevices) {
  const ParallelPortOutput standard;
  EXPECT_EQ(standard.devicePath(portAt(PortIndex::ofDigit('1')->entry().address)), "/dev/parport0");
  EXPECT_EQ(standard.devicePath(portAt(PortIndex::ofDigit('2')->entry().address)), "/dev/parport1");
  EXPECT_EQ(standard.devicePath(portAt(PortIndex::ofDigit('3')->entry().address)), "/dev/parport2");
  const ParallelPortOutput elsewhere("/tmp/pp");
  EXPECT_EQ(elsewhere.devicePath(portAt(956)), "/tmp/pp2");
}

TEST(ParallelPortOutput, MissingDeviceTakesTheBytesNowhere) {
  testing::ScratchDirectory dir;
  const std::size_t before = openDescriptors();
  {
    ParallelPortOutput port((dir.path() / "parport").string());
    for (const PortIndex each : PortIndex::all()) port.writeData(each, 13);
    EXPECT_EQ(openDescriptors(), before);
  }
  EXPECT_EQ(openDescriptors(), before);
}

TEST(ParallelPortOutput, DeviceThatCannotBeClaimedIsClosedAndNeverWritten) {
  // A plain file opens but refuses the claim, as a port held by another
  // driver does.
  testing::ScratchDirectory dir;
  dir.write("parport0", "");
  const std::size_t before = openDescriptors();
  ParallelPortOutput port((dir.path() / "parport").string());
  port.writeData(portAt(888), 13);
  port.writeData(portAt(888), 14);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(dir.read("parport0"), "");
}

}  // namespace
}  // namespace garland
