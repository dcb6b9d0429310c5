// OlaOutput: the lamp bytes as DMX frames through the Open Lighting
// Architecture's daemon olad, which patches universes to USB DMX
// interfaces, E1.31 or Art-Net nodes and other devices. LPT1, LPT2 and
// LPT3 are consecutive universes from the universe of LPT1; a lamp byte
// becomes one frame of eight channels (see lamp_frame.h).
//
// It lives in the helper program garland-ola, never in garland itself (see
// ola_helper_output.h): a fault of the library ends the helper, not the
// show. One OlaOutput serves one connection to olad: once that connection
// is lost (olad closed it, the library closed it, or olad left a frame
// unanswered for 2 s) it tells `news` and sends no more; garland starts a
// new helper, whose memory starts afresh.
//
// A slow or stopped olad never holds up the writes: writeData sends the
// frame itself only when the connection is free and takes it at once (a
// non-blocking write of the request, which the window of frames in flight
// keeps far below the socket's buffer); otherwise it queues the frame and
// wakes the OLA thread, which serves the connection: the answers and the
// refresh. Every byte written becomes a frame while olad keeps up, and the
// frames go out in order (see frame_flow.h for the queue, its bound, the
// frames that go stale, and the refresh every 0.8 s). The thread only ever
// waits in poll, always with a timeout. A connection attempt gives up after
// half a second; olad must then answer the question for its plugins within
// a second before the first frame goes, so that nothing but olad gets
// frames. olad is never started: it must run already.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "boundary/lamp_output.h"
#include "boundary/port_output.h"
#include "core/port_table.h"

namespace garland {

// What the OLA thread tells the owner of the output; called on that thread.
class OlaNews {
 public:
  using Counts = std::array<std::uint64_t, PortIndex::kCount>;
  virtual ~OlaNews() = default;
  // olad answered: the frames go out.
  virtual void ready() = 0;
  // The latest write of each port olad has taken, after each answer.
  virtual void confirmed(const Counts& writes) = 0;
  // The connection is lost: nothing more is sent.
  virtual void ended() = 0;
};

class OlaOutput final : public PortOutput {
 public:
  static constexpr std::chrono::milliseconds kReconnectEvery{500};
  static constexpr std::chrono::milliseconds kConnectWithin{500};
  static constexpr std::chrono::milliseconds kProbeWithin{1000};

  // Why a first start failed.
  class StartError : public std::runtime_error {
   public:
    enum class Reason { kUnreachable, kNotOlad };
    StartError(Reason reason, const std::string& what)
        : std::runtime_error(what), reason_(reason) {}
    Reason reason() const { return reason_; }

   private:
    Reason reason_;
  };

  // Connects to olad and asks it for its plugins. On the first start, throws
  // StartError when nothing listens on the port and when what listens does
  // not answer as olad within kConnectWithin and kProbeWithin; otherwise it
  // tries every kReconnectEvery until olad answers. `news` outlives the
  // output.
  OlaOutput(const OlaSettings& settings, bool firstStart, OlaNews& news);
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
