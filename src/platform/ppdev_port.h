// PpdevPort: the lamp byte through the Linux parallel-port device
// (/dev/parport0..2 for LPT1..LPT3), one PPWDATA per byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "devices/lamp_port.h"

namespace garland {

class PpdevPort final : public PortOutput {
 public:
  // The devices are `devicePrefix` followed by 0, 1 or 2.
  explicit PpdevPort(std::string devicePrefix = "/dev/parport");
  ~PpdevPort() override;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  // Opens and claims the port's device on its first byte and keeps it.
  // A port that cannot be opened or claimed takes its bytes nowhere; it is
  // tried again only after a byte has gone to another port.
  void writeData(const PortEntry& port, std::uint8_t byte) override;

  // The device path of a port of the port table.
  std::string devicePath(const PortEntry& port) const;

 private:
  int openDevice(const PortEntry& port) const;

  std::string prefix_;
  std::array<int, 3> fds_{-1, -1, -1};  // by port table index
  int lastAddress_ = 0;                 // the port of the latest byte
  bool lastFailed_ = false;             // its device could not be had
};

}  // namespace garland
