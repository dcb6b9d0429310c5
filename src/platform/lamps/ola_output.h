// OlaOutput: the lamp bytes as DMX frames through the Open Lighting
// Architecture's daemon olad, which patches universes to USB DMX
// interfaces, E1.31 or Art-Net nodes and other devices. LPT1, LPT2 and
// LPT3 are consecutive universes from the universe of LPT1; a lamp byte
// becomes one frame of eight channels (see lamp_frame.h).
//
// The traffic runs on a thread of its own, so a slow, stopped or vanished
// olad never holds up the show: writeData only hands the newest frame of a
// universe over and wakes the thread. The thread sends every change at
// once, sends the last frame of every universe written to again at least
// once a second (olad sends nothing by itself, and E1.31 receivers take
// 2.5 s of silence as a lost source), tries again every half second while
// the connection is lost, and sends the current frames at once when it is
// back. olad is never started: it must run already.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/port_table.h"
#include "devices/lamp_port.h"

namespace garland {

struct OlaSettings {
  unsigned firstUniverse = 1;    // LPT1's universe
  std::uint16_t rpcPort = 9010;  // olad's RPC port on 127.0.0.1
};

class OlaOutput final : public PortOutput {
 public:
  static constexpr std::chrono::milliseconds kRefreshAfter{800};
  static constexpr std::chrono::milliseconds kReconnectEvery{500};

  // Connects to olad; throws std::runtime_error, with a message that names
  // the port and how to start olad, when it cannot be reached.
  explicit OlaOutput(const OlaSettings& settings);
  // Closes the connection: call awaitDelivery first for the last frames.
  ~OlaOutput() override;
  OlaOutput(const OlaOutput&) = delete;
  OlaOutput& operator=(const OlaOutput&) = delete;

  // Never blocks on olad.
  void writeData(PortIndex port, std::uint8_t byte) override;
  // Waits until olad has acknowledged the latest frame of every universe
  // written to, at most `limit`.
  void awaitDelivery(std::chrono::milliseconds limit) override;

 private:
  class Link;
  std::unique_ptr<Link> link_;
};

}  // namespace garland
