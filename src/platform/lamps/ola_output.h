// OlaOutput: the lamp bytes as DMX frames through the Open Lighting
// Architecture's daemon olad, which patches universes to USB DMX
// interfaces, E1.31 or Art-Net nodes and other devices. LPT1, LPT2 and
// LPT3 are consecutive universes from the universe of LPT1; a lamp byte
// becomes one frame of eight channels (see lamp_frame.h).
//
// A slow, stopped or vanished olad never holds up the show: writeData sends
// the frame itself only when the connection is free and takes it at once
// (a non-blocking write of the request, which the window of frames in
// flight keeps far below the socket's buffer); otherwise it queues the
// frame and wakes the OLA thread, which serves the connection: the
// answers, the refresh, the reconnections. Every byte written becomes a
// frame, and the frames go out in order (see frame_flow.h for the queue,
// its bound and the merging beyond it, and the refresh every 0.8 s). The
// thread only ever waits in poll,
// always with a timeout: a connection attempt gives up after half a
// second, one that olad leaves unanswered for 2 s counts as lost, and
// while the connection is lost it tries again every half second, sending
// the current frames at once when olad is back. olad is never started: it
// must run already, and at the start it must answer as olad within a
// second.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "boundary/lamp_output.h"
#include "boundary/port_output.h"
#include "core/port_table.h"

namespace garland {

class OlaOutput final : public PortOutput {
 public:
  static constexpr std::chrono::milliseconds kReconnectEvery{500};
  static constexpr std::chrono::milliseconds kConnectWithin{500};
  static constexpr std::chrono::milliseconds kProbeWithin{1000};

  // Connects to olad and asks it for its plugins. Throws std::runtime_error
  // when nothing listens on the port (the message names the port and how to
  // start olad) and when what listens does not answer as olad within
  // kConnectWithin and kProbeWithin.
  explicit OlaOutput(const OlaSettings& settings);
  // Closes the connection: call awaitDelivery first for the last frames.
  // Frames still in flight get their answer while the time of the last
  // awaitDelivery lasts, no longer.
  ~OlaOutput() override;
  OlaOutput(const OlaOutput&) = delete;
  OlaOutput& operator=(const OlaOutput&) = delete;

  // Never blocks on olad.
  void writeData(PortIndex port, std::uint8_t byte) override;
  // Waits until olad has taken the latest frame of every universe written
  // to, at most `limit`.
  void awaitDelivery(std::chrono::milliseconds limit) override;

 private:
  class Link;
  std::unique_ptr<Link> link_;
};

}  // namespace garland
