#include "platform/lamps/frame_flow.h"

#include <algorithm>
#include <utility>

namespace garland {

void FrameFlow::write(std::size_t port, std::uint8_t byte, Clock::time_point now) {
  queue_.push_back(Waiting{Frame{port, byte, ++written_[port]}, now, held(now)});
  ++queuedOf_[port];
  if (queue_.size() > kQueueBound) mergeOldest();
}

// With more frames waiting than there are ports, some port has two of them:
// the first frame whose port has a later one goes.
void FrameFlow::mergeOldest() {
  const auto superseded = std::find_if(queue_.begin(), queue_.end(), [this](const Waiting& w) {
    return queuedOf_[w.frame.port] > 1;
  });
  if (superseded == queue_.end()) return;
  --queuedOf_[superseded->frame.port];
  queue_.erase(superseded);
}

void FrameFlow::connected() {
  inFlight_.clear();
  // A frame stays when no later one of its port waits.
  std::deque<Waiting> newest;
  std::array<std::size_t, PortIndex::kCount> later = queuedOf_;
  for (const Waiting& w : queue_) {
    if (--later[w.frame.port] == 0) newest.push_back(w);
  }
  queue_ = std::move(newest);
  for (std::size_t port = 0; port < PortIndex::kCount; ++port) {
    queuedOf_[port] = queuedOf_[port] != 0 ? 1 : 0;
    resend_[port] = lastSent_[port].has_value();
  }
}

// A frame waits from its write, which `now` of a caller that took it
// earlier may precede: never stale then.
void FrameFlow::dropStale(Clock::time_point now) {
  const auto stale = [now](const Waiting& w) {
    return w.late || (now > w.at && now - w.at >= kStaleAfter);
  };
  std::array<std::size_t, PortIndex::kCount> later = queuedOf_;
  std::deque<Waiting> kept;
  bool any = false;
  for (std::size_t i = 0; i < queue_.size(); ++i) {
    const Waiting& w = queue_[i];
    const std::size_t port = w.frame.port;
    if (--later[port] != 0 && stale(w)) {
      // The frames before the first stale one stay as they are.
      if (!any) kept.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(i));
      any = true;
      --queuedOf_[port];
    } else if (any) {
      kept.push_back(w);
    }
  }
  if (any) queue_ = std::move(kept);
}

bool FrameFlow::held(Clock::time_point now) const {
  return !inFlight_.empty() && now > inFlight_.front().at &&
         now - inFlight_.front().at >= kStaleAfter;
}

std::optional<FrameFlow::Frame> FrameFlow::next(Clock::time_point now) {
  if (inFlight_.size() >= kWindow || held(now)) return std::nullopt;
  if (queue_.size() > 1) dropStale(now);
  // A port with a frame waiting gets that one, which is newer.
  for (std::size_t port = 0; port < PortIndex::kCount; ++port) {
    const std::optional<Sent>& last = lastSent_[port];
    if (!last || queuedOf_[port] != 0) continue;
    if (resend_[port] || now - last->at >= kRefreshAfter) return send(last->frame, now);
  }
  if (queue_.empty()) return std::nullopt;
  const Frame frame = queue_.front().frame;
  queue_.pop_front();
  --queuedOf_[frame.port];
  return send(frame, now);
}

FrameFlow::Frame FrameFlow::send(const Frame& frame, Clock::time_point now) {
  resend_[frame.port] = false;
  lastSent_[frame.port] = Sent{frame, now};
  inFlight_.push_back(Sent{frame, now});
  return frame;
}

void FrameFlow::answered(bool taken) {
  if (inFlight_.empty()) return;
  const Frame frame = inFlight_.front().frame;
  inFlight_.pop_front();
  if (taken) confirmed_[frame.port] = std::max(confirmed_[frame.port], frame.write);
}

bool FrameFlow::stalled(Clock::time_point now) const {
  return !inFlight_.empty() && now - inFlight_.front().at >= kAnswerWithin;
}

std::optional<FrameFlow::Clock::time_point> FrameFlow::nextDue(Clock::time_point now) const {
  std::optional<Clock::time_point> due;
  const auto sooner = [&due](Clock::time_point t) { due = due ? std::min(*due, t) : t; };
  if (!inFlight_.empty()) sooner(inFlight_.front().at + kAnswerWithin);
  // With the window full, or held, only an answer lets the next frame go.
  if (inFlight_.size() >= kWindow || held(now)) return due;
  if (!queue_.empty()) sooner(Clock::time_point::min());
  for (std::size_t port = 0; port < PortIndex::kCount; ++port) {
    const std::optional<Sent>& last = lastSent_[port];
    if (!last || queuedOf_[port] != 0) continue;
    sooner(resend_[port] ? Clock::time_point::min() : last->at + kRefreshAfter);
  }
  return due;
}

}  // namespace garland
