// The show player: classification of fragments, lamp strip, port bytes and
// the pauses between fragments, on the fakes.
#include "show/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/cp866.h"
#include "support/base_show.h"
#include "support/system_fixture.h"

namespace garland {
namespace {

using testing::ScriptEnded;
using testing::showFile;
using testing::SystemFixture;

constexpr std::uint8_t kOn = 0xDB;   // █
constexpr std::uint8_t kOff = 0xFE;  // ■

struct PlayerTest : ::testing::Test {
  explicit PlayerTest(std::string_view show = FragmentTable::kBaseShowText,
                      std::string_view speed = "1030")
      : f([&](testing::ScratchDirectory& d) {
          d.write(FragmentTable::kFileName, showFile(show));
          d.write(Settings::kFileName, std::string(speed) + "\r\n");
        }) {
    f.loadFiles();
  }

  // Plays until the timer has slept `pauses` times (the next pause ends the run).
  void playPauses(std::size_t pauses) {
    f.timer.sleepBudget = pauses;
    EXPECT_THROW(f.system.player.play(), ScriptEnded);
  }

  std::vector<long long> pauseSteps() const {
    std::vector<long long> out;
    for (const auto d : f.timer.sleeps) out.push_back(d / Player::kPauseStep);
    return out;
  }

  SystemFixture f;
};

TEST_F(PlayerTest, FirstCycleOfTheBaseShowWritesItsLampBytesAndZeroForTheEmptyEntry) {
  playPauses(29);  // entries 0 to 28, each followed by a pause
  const std::vector<std::uint8_t> expected = {1, 2,  4, 8, 1, 2, 4,  8,  1,  2,  4,  8, 1, 3,
                                              7, 15, 7, 3, 1, 8, 12, 14, 15, 14, 12, 8, 0};
  EXPECT_EQ(f.port.bytes(), expected);
  for (const auto& w : f.port.writes) EXPECT_EQ(w.first, 888);

  // Speed 30: multiplier 10. "2090" sets 900 (9000 steps) from entry 0 on,
  // "2100" sets 1000 (10000 steps) from entry 13 on.
  std::vector<long long> expectedSteps(13, 9000);
  expectedSteps.resize(29, 10000);
  EXPECT_EQ(pauseSteps(), expectedSteps);
}

TEST_F(PlayerTest, FragmentNumberFieldRunsToTheLeftOverEntry) {
  playPauses(28);  // the pause after entry 28 ends the run
  EXPECT_EQ(f.row(10).substr(21, 4), "  28");
}

TEST(PlayerPace, DelayOfTheLastFragmentCarriesIntoTheNextCycle) {
  // "1111", "2050", "": the first pause uses 300, "2050" sets 500, which the
  // next cycle keeps for its first fragment.
  SystemFixture f(
      [](testing::ScratchDirectory& d) { d.write(FragmentTable::kFileName, "11112050\r\n"); });
  f.loadFiles();
  f.timer.sleepBudget = 4;
  EXPECT_THROW(f.system.player.play(), ScriptEnded);
  std::vector<long long> steps;
  for (const auto d : f.timer.sleeps) steps.push_back(d / Player::kPauseStep);
  EXPECT_EQ(steps, (std::vector<long long>{3000, 5000, 5000, 5000}));
}

// A timer whose clock also moves on every reading, as if drawing took time.
class SlowDrawingTimer : public testing::FakeTimer {
 public:
  TimePoint now() override {
    advance(std::chrono::milliseconds(3));
    return FakeTimer::now();
  }
  void sleepUntil(TimePoint deadline) override {
    FakeTimer::sleepUntil(deadline);
    deadlines.push_back(deadline);
  }
  std::vector<TimePoint> deadlines;
};

TEST(PlayerPace, DeadlinesFollowEachOtherByExactlyOnePause) {
  SystemFixture f;
  f.loadFiles();
  SlowDrawingTimer timer;
  timer.sleepBudget = 12;
  Player player(f.system.screen, f.system.keys, f.system.clockBox, f.system.lampPort,
                f.system.table, f.system.settings, timer);
  EXPECT_THROW(player.play(), ScriptEnded);
  ASSERT_EQ(timer.deadlines.size(), 12u);
  const auto pause = Player::kPauseStep * 9000;
  for (std::size_t i = 1; i < timer.deadlines.size(); ++i)
    EXPECT_EQ(timer.deadlines[i] - timer.deadlines[i - 1], pause) << "pause " << i;
}

TEST(PlayerPace, AShowThatFellBehindCountsAfreshFromNow) {
  SystemFixture f;
  f.loadFiles();
  SlowDrawingTimer timer;
  timer.sleepBudget = 3;
  Player player(f.system.screen, f.system.keys, f.system.clockBox, f.system.lampPort,
                f.system.table, f.system.settings, timer);
  // A pause of one step (50 us) is shorter than one reading of this clock
  // (3 ms): 300 x 0.0034 = 1.02 gives one step.
  f.system.settings.delayMultiplier = 0.0034f;
  EXPECT_THROW(player.play(), ScriptEnded);
  ASSERT_GE(timer.deadlines.size(), 2u);
  // Each deadline is one step after the reading of the clock, not after the
  // previous deadline, which already lay in the past.
  EXPECT_GT(timer.deadlines[1] - timer.deadlines[0], Player::kPauseStep);
}

TEST(StopKeys, SpaceStopsBeforeTheRestOfTheLampsAreSet) {
  SystemFixture f(
      [](testing::ScratchDirectory& d) { d.write(FragmentTable::kFileName, "11110000\r\n"); });
  f.loadFiles();
  // "1111" polls four times (x x x x); "0000" sets lamp 1 at its first poll
  // (x) and reads SPACE at its second.
  f.terminal.type("xxxxx ");
  const KeyCode key = f.system.player.play();
  EXPECT_TRUE(key.is(' '));
  EXPECT_EQ(f.port.bytes(), std::vector<std::uint8_t>{15});
  for (int copy = 0; copy < 4; ++copy) {
    EXPECT_EQ(f.cell(8, 10 + 4 * copy).ch, kOff);
    for (int k = 2; k <= 4; ++k) EXPECT_EQ(f.cell(8, 9 + k + 4 * copy).ch, kOn);
  }
  EXPECT_EQ(f.system.player.lampValues[0], 0);
  EXPECT_EQ(f.system.player.lampValues[1], 1);
}

TEST(StopKeys, OtherKeysDuringTheShowAreDiscarded) {
  SystemFixture f;
  f.loadFiles();
  f.terminal.type("abc0SEP");
  f.timer.sleepBudget = 40;
  EXPECT_THROW(f.system.player.play(), ScriptEnded);
  EXPECT_EQ(f.terminal.keysLeft(), 0u);
}

// A port that notes, at every byte, the fragment number the screen shows
// and how often the screen went out so far.
class WatchingPort : public PortOutput {
 public:
  WatchingPort(const testing::SystemFixture& f) : f_(f) {}
  void writeData(PortIndex, std::uint8_t byte) override {
    bytes.push_back(byte);
    numbers.push_back(f_.row(10).substr(21, 4));
  }
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> numbers;

 private:
  const testing::SystemFixture& f_;
};

TEST(WriteFirst, EachByteGoesOutBeforeItsFragmentIsDrawn) {
  SystemFixture f(
      [](testing::ScratchDirectory& d) { d.write(FragmentTable::kFileName, "100001000010\r\n"); });
  f.loadFiles();
  WatchingPort port(f);
  LampPort lamps(port);
  Player player(f.system.screen, f.system.keys, f.system.clockBox, lamps, f.system.table,
                f.system.settings, f.timer);
  f.terminal.type("abcdefg");  // keys other than SPACE: one read by each poll
  f.timer.sleepBudget = 3;     // the pause after the empty entry ends the run
  EXPECT_THROW(player.play(), ScriptEnded);
  EXPECT_EQ(port.bytes, (std::vector<std::uint8_t>{1, 2, 4, 0}));
  // At each byte the screen still shows the fragment before it.
  EXPECT_EQ(port.numbers, (std::vector<std::string>{"    ", "   0", "   1", "   2"}));
  EXPECT_EQ(f.row(10).substr(21, 4), "   3");
  // Four keys went with each of the first two fragments, as four polls take them.
  EXPECT_EQ(f.terminal.keysLeft(), 0u);
}

// A SPACE typed during a pause is read by the next lamp fragment's first
// poll, before its byte: whatever the order of the drawing, no byte of that
// fragment goes out.
TEST(WriteFirst, ASpaceTypedDuringAShortPauseStopsBeforeTheNextByte) {
  SystemFixture f(
      [](testing::ScratchDirectory& d) { d.write(FragmentTable::kFileName, "10000100\r\n"); });
  f.loadFiles();
  f.timer.releaseDuringSleeps = &f.terminal;
  f.terminal.pressLater(KeyCode::character(' '));
  const KeyCode key = f.system.player.play();
  EXPECT_TRUE(key.is(' '));
  EXPECT_EQ(f.port.bytes(), std::vector<std::uint8_t>{1});
  EXPECT_EQ(f.timer.sleeps.size(), 1u);
  // The strip keeps the first fragment, the number shows the second.
  EXPECT_EQ(f.cell(8, 10).ch, kOn);
  EXPECT_EQ(f.cell(8, 11).ch, kOff);
  EXPECT_EQ(f.row(10).substr(21, 4), "   1");
}

struct FragmentCase {
  const char* show;  // letters and digits only: the case is named after it
  std::uint8_t byte;
  const char* strip;  // lamp 1..4: '1' on, '0' off, '-' unchanged (never drawn)
  friend void PrintTo(const FragmentCase& c, std::ostream* os) { *os << '"' << c.show << '"'; }
};

class Fragments : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(Fragments, ByteAndStrip) {
  const auto& c = GetParam();
  SystemFixture f(
      [&](testing::ScratchDirectory& d) { d.write(FragmentTable::kFileName, showFile(c.show)); });
  f.loadFiles();
  // Four polls of the first fragment, then SPACE at the first poll of the next.
  f.terminal.type("xxxx ");
  f.system.player.play();
  ASSERT_EQ(f.port.writes.size(), 1u);
  EXPECT_EQ(f.port.bytes().front(), c.byte);
  for (int k = 1; k <= 4; ++k) {
    const char want = c.strip[k - 1];
    for (int copy = 0; copy < 4; ++copy) {
      const Cell cell = f.cell(8, 9 + k + 4 * copy);
      if (want == '1') {
        EXPECT_EQ(cell.ch, kOn) << "lamp " << k;
        EXPECT_EQ(cell.attr, makeAttribute(4, 7));
      } else {
        // Off, or never drawn: the strip starts all off in 8 on 7.
        EXPECT_EQ(cell.ch, kOff) << "lamp " << k;
        EXPECT_EQ(cell.attr, makeAttribute(8, 7));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Player, Fragments,
    ::testing::Values(FragmentCase{"1010", 5, "1010"}, FragmentCase{"0001", 8, "0001"},
                      FragmentCase{"2000", 2, "-000"}, FragmentCase{"1201", 13, "1-01"},
                      FragmentCase{"a1b1", 10, "0101"}, FragmentCase{"9", 9, "-000"}),
    [](const ::testing::TestParamInfo<FragmentCase>& param) {
      return std::string("show_") + param.param.show;
    });

TEST(PlayerShows, TenCharactersPlayThreeEntriesPerCycle) {
  SystemFixture f(
      [](testing::ScratchDirectory& d) { d.write(FragmentTable::kFileName, "1000010011\r\n"); });
  f.loadFiles();
  EXPECT_DOUBLE_EQ(f.system.table.groupCount, 2.5);
  f.timer.sleepBudget = 5;
  EXPECT_THROW(f.system.player.play(), ScriptEnded);
  // "1000", "0100", "11" and again.
  EXPECT_EQ(f.port.bytes(), (std::vector<std::uint8_t>{1, 2, 3, 1, 2, 3}));
}

TEST(PlayerShows, DelayFragmentsBeginningWithOtherDigits) {
  SystemFixture f(
      [](testing::ScratchDirectory& d) { d.write(FragmentTable::kFileName, "30501111\r\n"); });
  f.loadFiles();
  f.timer.sleepBudget = 2;
  EXPECT_THROW(f.system.player.play(), ScriptEnded);
  EXPECT_EQ(f.system.player.delayValue, 500);
  EXPECT_EQ(f.timer.sleeps.at(0) / Player::kPauseStep, 5000);
}

TEST(PlayerShows, TheLeftOverEntryIsALampFragmentSoEveryCycleReadsTheKeyboard) {
  // "1E4" spells 10000, but as the left-over entry it is played as a lamp
  // fragment: otherwise a show of nothing but delay fragments would never
  // read the keyboard and could not be stopped.
  SystemFixture f(
      [](testing::ScratchDirectory& d) { d.write(FragmentTable::kFileName, "20901E4\r\n"); });
  f.loadFiles();
  f.terminal.type("xxxx ");
  f.timer.sleepBudget = 10;  // a show that never polls ends here instead of running on
  KeyCode key;
  ASSERT_NO_THROW(key = f.system.player.play());
  EXPECT_TRUE(key.is(' '));
  // Lamps "1", "E", "4": 1 + 0 + 4 x 4.
  EXPECT_EQ(f.port.bytes(), std::vector<std::uint8_t>{17});
  EXPECT_EQ(f.system.player.delayValue, 900);
}

TEST(PlayerShows, SpeedBelowThreeMeansNoPause) {
  SystemFixture f([](testing::ScratchDirectory& d) { d.write(Settings::kFileName, "1002\r\n"); });
  f.loadFiles();
  // Nothing sleeps; the show is stopped by a SPACE at the 15th poll, the
  // second of the fourth lamp fragment (entry 0 is a delay fragment).
  f.terminal.type(std::string(14, 'x') + " ");
  f.system.player.play();
  EXPECT_TRUE(f.timer.sleeps.empty());
  EXPECT_EQ(f.port.bytes().size(), 3u);
}

TEST(PlayerShows, NoPortChosenWritesNothing) {
  SystemFixture f([](testing::ScratchDirectory& d) { d.write(Settings::kFileName, "x030\r\n"); });
  f.loadFiles();
  f.timer.sleepBudget = 10;
  EXPECT_THROW(f.system.player.play(), ScriptEnded);
  EXPECT_TRUE(f.port.writes.empty());
}

}  // namespace
}  // namespace garland

namespace garland {
namespace {

Timer::Duration totalSlept(const testing::FakeTimer& timer) {
  Timer::Duration total{};
  for (const auto d : timer.sleeps) total += d;
  return total;
}

TEST(LongPauses, ASpaceWaitingEndsAPauseOfYearsAndIsReadAtTheNextLampFragment) {
  // Speed 9E9: the pause after "2090" would last years.
  SystemFixture f([](testing::ScratchDirectory& d) {
    d.write(FragmentTable::kFileName, "20901111\r\n");
    d.write(Settings::kFileName, "19E9\r\n");
  });
  f.loadFiles();
  f.terminal.type(" ");
  const KeyCode key = f.system.player.play();  // returns: the show could be stopped
  EXPECT_TRUE(key.is(' '));
  EXPECT_TRUE(f.port.writes.empty());  // stopped at the first poll of "1111"
  EXPECT_EQ(totalSlept(f.timer), Timer::Duration::zero());
  EXPECT_EQ(f.terminal.waits, 0);
}

// Speed 999 (multiplier 333): 900 x 333 steps of 50 us after "2090", about 15 s.
SystemFixture longPauseFixture() {
  return SystemFixture([](testing::ScratchDirectory& d) {
    d.write(FragmentTable::kFileName, "20901111\r\n");
    d.write(Settings::kFileName, "1999\r\n");
  });
}
const Timer::Duration kLongPause =
    std::chrono::duration_cast<Timer::Duration>(Player::kPauseStep * (900 * 333));

TEST(LongPauses, ALongPauseSleepsOnTheKeyboardToItsDeadline) {
  SystemFixture f = longPauseFixture();
  f.loadFiles();
  f.terminal.type("ab");
  f.timer.sleepBudget = 2;
  EXPECT_THROW(f.system.player.play(), ScriptEnded);  // at the pause after "1111"
  // Keys other than SPACE do not shorten it: asleep to the deadline, no
  // steps in between, only the last five-hundredth apart (a wait on the
  // keyboard may end a thousandth of its length late: the short rest sleeps
  // by the clock to the deadline). "1111" then read the two keys (and
  // dropped them, as a show does).
  EXPECT_EQ(f.timer.sleeps,
            (std::vector<Timer::Duration>{kLongPause - kLongPause / 500, kLongPause / 500}));
  EXPECT_EQ(f.terminal.waits, 2);  // one for the first pause; the next ends the run
  EXPECT_EQ(f.port.bytes(), std::vector<std::uint8_t>{15});
  EXPECT_TRUE(f.system.keys.pollKey().empty());
}

TEST(LongPauses, AKeyTypedDuringTheWaitWakesItAndOnlyASpaceEndsIt) {
  {
    // SPACE comes while the pause sleeps: it ends at once, unslept.
    SystemFixture f = longPauseFixture();
    f.loadFiles();
    f.terminal.pressLater(KeyCode::character(' '));
    EXPECT_TRUE(f.system.player.play().is(' '));
    EXPECT_EQ(totalSlept(f.timer), Timer::Duration::zero());
    EXPECT_EQ(f.terminal.waits, 1);
    EXPECT_TRUE(f.port.writes.empty());
  }
  {
    // Another key wakes the wait; the pause sleeps on to the same deadline.
    SystemFixture f = longPauseFixture();
    f.loadFiles();
    f.terminal.pressLater(KeyCode::character('x'));
    f.timer.sleepBudget = 2;
    EXPECT_THROW(f.system.player.play(), ScriptEnded);
    EXPECT_EQ(f.timer.sleeps,
              (std::vector<Timer::Duration>{kLongPause - kLongPause / 500, kLongPause / 500}));
    EXPECT_EQ(f.terminal.waits, 3);  // two in the first pause, one in the second
    EXPECT_EQ(f.port.bytes(), std::vector<std::uint8_t>{15});
  }
}

TEST(LongPauses, KeysLookedAtStayWaitingForTheNextReadInOrder) {
  SystemFixture f;
  f.terminal.type("x y");
  EXPECT_TRUE(f.system.keys.isKeyWaiting(KeyCode::character(' ')));
  EXPECT_FALSE(f.system.keys.isKeyWaiting(KeyCode::character('z')));
  EXPECT_TRUE(f.system.keys.pollKey().is('x'));
  EXPECT_TRUE(f.system.keys.pollKey().is(' '));
  EXPECT_TRUE(f.system.keys.pollKey().is('y'));
  EXPECT_TRUE(f.system.keys.pollKey().empty());
}

}  // namespace
}  // namespace garland
