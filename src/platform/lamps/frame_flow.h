// FrameFlow: the lamp frames on their way to olad, from the port write to
// olad's answer. Every byte written to a port becomes a frame, and the
// frames go out in the order written. olad answers each one; at most
// kWindow frames wait for their answer, and up to kQueueBound more wait to
// be sent. Only when olad falls further behind do frames merge: the oldest
// waiting frame that a later waiting frame of the same port replaces gives
// way to it, so every port keeps its newest frame and the rest keep their
// order.
//
// While olad leaves a frame unanswered for kStaleAfter (stopped, say),
// nothing more is sent, and a frame that could not go at its time goes
// stale: one written meanwhile, or one that has waited kStaleAfter, gives
// way as soon as a later frame of its port waits. So after a stall olad
// gets what was in flight when it stopped (frames sent within kStaleAfter
// of the oldest of them), then each port's current frame, then the show at
// its pace. An olad that keeps up answers in well under a millisecond, far
// inside kStaleAfter: then every byte is a frame.
//
// Besides the written frames, a port written to gets its current frame
// again kRefreshAfter after its last one (olad sends nothing by itself,
// and E1.31 receivers take 2.5 s of silence as a lost source), and at once
// on a new connection. A frame left unanswered for kAnswerWithin means the
// connection has stopped answering.
//
// Pure: the time comes in from the caller, and nothing here knows the OLA
// library. Not safe for several threads: OlaOutput holds it under a mutex.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/port_table.h"

namespace garland {

class FrameFlow {
 public:
  using Clock = std::chrono::steady_clock;
  using Counts = std::array<std::uint64_t, PortIndex::kCount>;

  static constexpr std::size_t kWindow = 8;
  static constexpr std::size_t kQueueBound = 64;
  static constexpr std::chrono::milliseconds kRefreshAfter{800};
  static constexpr std::chrono::milliseconds kAnswerWithin{2000};
  static constexpr std::chrono::milliseconds kStaleAfter{100};

  struct Frame {
    std::size_t port = 0;     // its place in the port table
    std::uint8_t byte = 0;    // the lamp byte it shows
    std::uint64_t write = 0;  // which write of the port it carries, from 1
    friend bool operator==(const Frame&, const Frame&) = default;
  };

  // A byte written to `port` (an index of the port table) at `now`.
  void write(std::size_t port, std::uint8_t byte, Clock::time_point now);

  // The writes to each port so far.
  const Counts& written() const { return written_; }
  // The latest write of each port that olad has taken (0: none).
  const Counts& confirmed() const { return confirmed_; }
  // How many frames sent wait for olad's answer.
  std::size_t inFlight() const { return inFlight_.size(); }

  // A new connection: nothing is in flight on it; of the frames that wait,
  // each port keeps its newest (what came while olad was away is past);
  // every other port written to gets its current frame at once.
  void connected();

  // The frame to send at `now`, noted as in flight; nothing when kWindow
  // frames wait for their answer, when the oldest of them has waited
  // kStaleAfter, or when no frame is due. Stale frames give way first.
  std::optional<Frame> next(Clock::time_point now);
  // olad answered the oldest frame in flight (it answers in order);
  // `taken`: it took the frame rather than refusing it.
  void answered(bool taken);
  // The oldest frame in flight has waited kAnswerWithin or longer.
  bool stalled(Clock::time_point now) const;
  // When, from `now` on, next() or stalled() may change their answer with
  // no write and no answer in between (Clock::time_point::min() when next()
  // has a frame already); nullopt when only a write or an answer can.
  std::optional<Clock::time_point> nextDue(Clock::time_point now) const;

 private:
  struct Sent {
    Frame frame;
    Clock::time_point at;
  };
  struct Waiting {
    Frame frame;
    Clock::time_point at;  // when it was written
    bool late = false;     // written while olad did not keep up
  };

  Frame send(const Frame& frame, Clock::time_point now);
  void mergeOldest();
  void dropStale(Clock::time_point now);
  bool held(Clock::time_point now) const;

  Counts written_{};
  Counts confirmed_{};
  std::deque<Waiting> queue_;
  std::array<std::size_t, PortIndex::kCount> queuedOf_{};  // frames of each port in queue_
  std::deque<Sent> inFlight_;
  std::array<std::optional<Sent>, PortIndex::kCount> lastSent_{};
  std::array<bool, PortIndex::kCount> resend_{};  // the current frame goes again at once
};

}  // namespace garland
