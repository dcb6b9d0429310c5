// FrameFlow: every lamp byte a frame, in the order written; at most the
// window in flight; merging only beyond the queue's bound, newest frame of
// each port kept; the refresh of every port written to; a stalled
// connection noticed; a new connection sending the current frames; frames
// that could not go at their time giving way after a stall. The time is the
// test's own.
#include "platform/lamps/frame_flow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace garland {
namespace {

using namespace std::chrono_literals;
using Frame = FrameFlow::Frame;
using TimePoint = FrameFlow::Clock::time_point;

const TimePoint kStart{std::chrono::hours(5)};

// What the link sends at `now`, frame after frame, until the flow has no
// more for it.
std::vector<Frame> sendAll(FrameFlow& flow, TimePoint now = kStart) {
  std::vector<Frame> sent;
  while (const std::optional<Frame> frame = flow.next(now)) sent.push_back(*frame);
  return sent;
}

// Sends and has olad take one frame after another until nothing is left.
std::vector<Frame> deliverAll(FrameFlow& flow, TimePoint now = kStart) {
  std::vector<Frame> delivered;
  while (const std::optional<Frame> frame = flow.next(now)) {
    delivered.push_back(*frame);
    flow.answered(true);
  }
  return delivered;
}

// The frames of writes (port, byte), numbered per port as they were written.
std::vector<Frame> framesOf(const std::vector<std::pair<std::size_t, int>>& writes) {
  std::vector<Frame> frames;
  frames.reserve(writes.size());
  FrameFlow::Counts count{};
  for (const auto& [port, byte] : writes)
    frames.push_back(Frame{port, static_cast<std::uint8_t>(byte), ++count[port]});
  return frames;
}

void writeAll(FrameFlow& flow, const std::vector<std::pair<std::size_t, int>>& writes) {
  for (const auto& [port, byte] : writes) flow.write(port, static_cast<std::uint8_t>(byte), kStart);
}

TEST(FrameFlowTest, EveryByteWrittenIsAFrameInTheOrderWritten) {
  const std::vector<std::vector<std::pair<std::size_t, int>>> cases = {
      // LPT2 chosen, SPACE: the lamps-off 0 and the show's first byte at once
      {{1, 0}, {1, 1}},
      // the show on LPT1, then the same on LPT2
      {{0, 1}, {0, 2}, {0, 4}, {1, 0}, {1, 1}, {1, 2}},
      // the same byte again is a frame again
      {{2, 9}, {2, 9}, {2, 9}},
      // the ports in turn
      {{0, 1}, {1, 2}, {2, 3}, {0, 4}, {1, 5}, {2, 6}, {0, 0}},
  };
  for (const auto& writes : cases) {
    FrameFlow flow;
    writeAll(flow, writes);
    EXPECT_EQ(deliverAll(flow), framesOf(writes));
  }
}

TEST(FrameFlowTest, AtMostTheWindowOfFramesWaitsForOladsAnswer) {
  FrameFlow flow;
  std::vector<std::pair<std::size_t, int>> writes;
  for (std::size_t i = 0; i < FrameFlow::kWindow + 3; ++i) writes.emplace_back(0, i);
  writeAll(flow, writes);
  const std::vector<Frame> all = framesOf(writes);

  const std::vector<Frame> first = sendAll(flow);
  EXPECT_EQ(first, std::vector<Frame>(all.begin(), all.begin() + FrameFlow::kWindow));
  // Each answer lets one more go, the next in order.
  flow.answered(true);
  flow.answered(true);
  EXPECT_EQ(sendAll(flow), std::vector<Frame>(all.begin() + FrameFlow::kWindow,
                                              all.begin() + FrameFlow::kWindow + 2));
  EXPECT_EQ(sendAll(flow), std::vector<Frame>{});
}

// Fills the window with frames of LPT1 that olad leaves unanswered, then
// writes to `ports`, one byte each.
struct Flood {
  std::vector<Frame> frames;  // of the writes to `ports`, as written
};

Flood flood(FrameFlow& flow, const std::vector<std::size_t>& ports) {
  for (std::size_t i = 0; i < FrameFlow::kWindow; ++i) flow.write(0, 0, kStart);
  EXPECT_EQ(sendAll(flow).size(), FrameFlow::kWindow);
  const FrameFlow::Counts before = flow.written();
  std::vector<std::pair<std::size_t, int>> writes;
  writes.reserve(ports.size());
  int byte = 0;
  for (const std::size_t port : ports) writes.emplace_back(port, ++byte % 256);
  writeAll(flow, writes);
  Flood f{framesOf(writes)};
  for (Frame& frame : f.frames) frame.write += before[frame.port];
  return f;
}

// olad answers the window, then takes everything else.
std::vector<Frame> drainAfterFlood(FrameFlow& flow) {
  for (std::size_t i = 0; i < FrameFlow::kWindow; ++i) flow.answered(true);
  return deliverAll(flow);
}

TEST(FrameFlowTest, WithinTheBoundNothingMerges) {
  FrameFlow flow;
  const Flood f = flood(flow, std::vector<std::size_t>(FrameFlow::kQueueBound, 1));
  EXPECT_EQ(drainAfterFlood(flow), f.frames);
}

TEST(FrameFlowTest, BeyondTheBoundTheOldestFrameThatALaterOneReplacesGivesWay) {
  constexpr std::size_t kOver = 5;
  FrameFlow flow;
  // LPT3 written once, then LPT2 floods.
  std::vector<std::size_t> ports{2};
  ports.insert(ports.end(), FrameFlow::kQueueBound - 1 + kOver, 1);
  const Flood f = flood(flow, ports);

  // LPT3's lone frame stays at the front; of LPT2's the oldest went.
  std::vector<Frame> expected{f.frames.front()};
  expected.insert(expected.end(), f.frames.begin() + 1 + kOver, f.frames.end());
  EXPECT_EQ(drainAfterFlood(flow), expected);
}

TEST(FrameFlowTest, MergedOrNotWhatGoesIsInOrderAndEndsWithEachPortsNewestFrame) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 60; ++round) {
    FrameFlow flow;
    std::vector<std::size_t> ports(1 + random() % (3 * FrameFlow::kQueueBound));
    const unsigned used = static_cast<unsigned>(round % 3) + 1;
    for (std::size_t& port : ports) port = random() % used;
    const Flood f = flood(flow, ports);
    const std::vector<Frame> sent = drainAfterFlood(flow);

    // A subsequence of the writes, in order...
    std::size_t at = 0;
    for (const Frame& frame : sent) {
      while (at < f.frames.size() && !(f.frames[at] == frame)) ++at;
      ASSERT_LT(at, f.frames.size()) << "round " << round << ": a frame out of order";
      ++at;
    }
    // ...of which only what the bound forced out is missing...
    const std::size_t over =
        ports.size() > FrameFlow::kQueueBound ? ports.size() - FrameFlow::kQueueBound : 0;
    EXPECT_EQ(sent.size(), ports.size() - over) << "round " << round;
    // ...and every port's last write is there: olad took it.
    EXPECT_EQ(flow.confirmed(), flow.written()) << "round " << round;
  }
}

TEST(FrameFlowTest, APortWrittenToGetsItsFrameAgainAfterTheRefreshTime) {
  FrameFlow flow;
  flow.write(1, 5, kStart);
  EXPECT_EQ(deliverAll(flow, kStart), (std::vector<Frame>{{1, 5, 1}}));
  EXPECT_EQ(flow.nextDue(kStart), kStart + FrameFlow::kRefreshAfter);

  // Nothing before the time; then the same frame, and only for the port written to.
  EXPECT_EQ(sendAll(flow, kStart + FrameFlow::kRefreshAfter - 1ms), std::vector<Frame>{});
  const TimePoint refresh = kStart + FrameFlow::kRefreshAfter;
  EXPECT_EQ(deliverAll(flow, refresh), (std::vector<Frame>{{1, 5, 1}}));
  EXPECT_EQ(flow.nextDue(refresh), refresh + FrameFlow::kRefreshAfter);

  // A new byte resets the time: the refresh follows the last frame sent.
  const TimePoint later = refresh + 300ms;
  flow.write(1, 6, later);
  EXPECT_EQ(deliverAll(flow, later), (std::vector<Frame>{{1, 6, 2}}));
  EXPECT_EQ(sendAll(flow, refresh + FrameFlow::kRefreshAfter), std::vector<Frame>{});
  EXPECT_EQ(sendAll(flow, later + FrameFlow::kRefreshAfter), (std::vector<Frame>{{1, 6, 2}}));
}

TEST(FrameFlowTest, AWaitingFrameGoesInsteadOfTheRefreshOfItsPort) {
  FrameFlow flow;
  flow.write(0, 3, kStart);
  (void)deliverAll(flow, kStart);
  flow.write(0, 4, kStart);
  const TimePoint due = kStart + FrameFlow::kRefreshAfter;
  EXPECT_EQ(deliverAll(flow, due + 100ms), (std::vector<Frame>{{0, 4, 2}}));
}

TEST(FrameFlowTest, NothingWrittenNothingSentAndNothingDue) {
  FrameFlow flow;
  EXPECT_EQ(sendAll(flow, kStart + 1h), std::vector<Frame>{});
  EXPECT_EQ(flow.nextDue(kStart + 1h), std::nullopt);
  EXPECT_FALSE(flow.stalled(kStart + 1h));
}

TEST(FrameFlowTest, AFrameUnansweredForTheAnswerTimeStallsTheConnection) {
  FrameFlow flow;
  flow.write(0, 1, kStart);
  ASSERT_EQ(sendAll(flow, kStart).size(), 1u);
  EXPECT_FALSE(flow.stalled(kStart + FrameFlow::kAnswerWithin - 1ms));
  EXPECT_TRUE(flow.stalled(kStart + FrameFlow::kAnswerWithin));

  // With the window full, only the answer's deadline is due.
  FrameFlow full;
  for (std::size_t i = 0; i < FrameFlow::kWindow; ++i) full.write(2, 1, kStart);
  ASSERT_EQ(sendAll(full, kStart).size(), FrameFlow::kWindow);
  EXPECT_EQ(full.nextDue(kStart), kStart + FrameFlow::kAnswerWithin);

  // An answer, even a refusal, settles the frame.
  flow.answered(false);
  EXPECT_FALSE(flow.stalled(kStart + 1h));
  EXPECT_EQ(flow.confirmed()[0], 0u);
}

TEST(FrameFlowTest, OnlyFramesOladTookConfirmTheirPortsWrites) {
  FrameFlow flow;
  writeAll(flow, {{0, 1}, {1, 2}, {0, 3}});
  ASSERT_EQ(sendAll(flow).size(), 3u);
  flow.answered(true);   // (0, 1)
  flow.answered(false);  // (1, 2) refused
  EXPECT_EQ(flow.confirmed(), (FrameFlow::Counts{1, 0, 0}));
  flow.answered(true);  // (0, 3)
  EXPECT_EQ(flow.confirmed(), (FrameFlow::Counts{2, 0, 0}));
  EXPECT_EQ(flow.written(), (FrameFlow::Counts{2, 1, 0}));
}

TEST(FrameFlowTest, ANewConnectionSendsTheCurrentFrameOfEveryPortWrittenTo) {
  FrameFlow flow;
  writeAll(flow, {{0, 1}, {1, 2}, {0, 3}});
  ASSERT_EQ(sendAll(flow).size(), 3u);  // in flight when the connection goes
  writeAll(flow, {{0, 4}, {2, 5}, {0, 6}});

  flow.connected();
  // Nothing waits for an answer any more; LPT2 gets its frame again, the
  // waiting frames keep each port's newest, in order.
  EXPECT_FALSE(flow.stalled(kStart + 1h));
  EXPECT_EQ(flow.nextDue(kStart), TimePoint::min());
  EXPECT_EQ(deliverAll(flow, kStart + 1s), (std::vector<Frame>{{1, 2, 1}, {2, 5, 1}, {0, 6, 4}}));
  EXPECT_EQ(flow.confirmed(), flow.written());
}

TEST(FrameFlowTest, AfterAStallOnlyEachPortsCurrentFrameGoesThenThePace) {
  FrameFlow flow;
  const TimePoint t = kStart;
  // olad stops answering after the first frame went.
  flow.write(0, 1, t);
  ASSERT_EQ(sendAll(flow, t), (std::vector<Frame>{{0, 1, 1}}));
  flow.write(0, 2, t + 20ms);
  EXPECT_EQ(sendAll(flow, t + 20ms), (std::vector<Frame>{{0, 2, 2}}));  // still in time
  // Unanswered for kStaleAfter: nothing more goes, and nothing is due but
  // the stall (no busy wait on a frame that cannot go).
  const TimePoint held = t + FrameFlow::kStaleAfter;
  flow.write(0, 3, held);
  EXPECT_EQ(sendAll(flow, held), std::vector<Frame>{});
  EXPECT_EQ(flow.nextDue(held), t + FrameFlow::kAnswerWithin);
  EXPECT_EQ(sendAll(flow, t + 1s + FrameFlow::kRefreshAfter), std::vector<Frame>{});
  flow.write(0, 4, t + 1s);
  flow.write(2, 9, t + 1s + 10ms);
  flow.write(0, 5, t + 1s + 20ms);

  // Back: the frames in flight are answered; of the rest, each port's newest.
  const TimePoint back = t + 1s + 30ms;
  flow.answered(true);
  flow.answered(true);
  EXPECT_EQ(deliverAll(flow, back), (std::vector<Frame>{{2, 9, 1}, {0, 5, 5}}));
  EXPECT_EQ(flow.confirmed(), flow.written());
  // Then the show at its pace: every byte a frame again.
  flow.write(0, 6, back + 45ms);
  flow.write(0, 7, back + 46ms);
  EXPECT_EQ(deliverAll(flow, back + 46ms), (std::vector<Frame>{{0, 6, 6}, {0, 7, 7}}));
}

TEST(FrameFlowTest, AFrameGoesStaleOnlyWhenItWaitedTheBoundAndANewerOneOfItsPortWaits) {
  const struct {
    const char* name;
    std::chrono::milliseconds waited;  // from the first write to the send
    std::size_t secondPort;
    std::vector<Frame> sent;
  } cases[] = {
      {"in time", FrameFlow::kStaleAfter - 1ms, 0, {{0, 1, 1}, {0, 2, 2}}},
      {"late, a newer one waits", FrameFlow::kStaleAfter, 0, {{0, 2, 2}}},
      {"late, the newer one is another port's", FrameFlow::kStaleAfter, 1, {{0, 1, 1}, {1, 2, 1}}},
  };
  for (const auto& c : cases) {
    FrameFlow flow;
    flow.write(0, 1, kStart);
    flow.write(c.secondPort, 2, kStart + 1ms);
    EXPECT_EQ(deliverAll(flow, kStart + c.waited), c.sent) << c.name;
  }
}

}  // namespace
}  // namespace garland
