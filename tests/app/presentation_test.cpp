// How often the screen goes to the terminal around waits: a wait that began
// with a presentation starts the frame interval afresh, so a played fragment
// goes out once, whole, with its pause.
#include <gtest/gtest.h>

#include <chrono>

#include "console/keyboard_buffer.h"
#include "console/screen.h"
#include "support/system_fixture.h"

namespace garland::testing {
namespace {

using namespace std::chrono_literals;

TEST(ShowPresentation, EachFragmentGoesOutOnceWithItsPause) {
  // Four lamp fragments at speed 30: pauses of 300 x 10 steps (0.15 s).
  SystemFixture f([](ScratchDirectory& d) { d.write("data_1.qz4", "1000010000100001\r\n"); });
  f.loadFiles();
  f.timer.sleepBudget = 8;
  EXPECT_THROW(f.system.player.play(), ScriptEnded);
  ASSERT_EQ(f.timer.sleeps.size(), 8u);
  // The first key poll shows the new screen; after that one presentation
  // before each of the nine pauses (the ninth sleep ends the script).
  EXPECT_EQ(f.terminal.presents, 1 + 9);
  // Entries 0-4 make a cycle (4 is the empty left-over), so the ninth pause
  // follows entry 3 of the second cycle, and the screen shown has it whole.
  ASSERT_TRUE(f.terminal.shown.has_value());
  const ScreenGrid& shown = *f.terminal.shown;
  EXPECT_EQ(shown.rowBytes(10).substr(21, 4), "   3");
  EXPECT_EQ(shown.at(8, 13).attr, makeAttribute(4, 7)) << "lamp 4 lit on the strip shown";
  EXPECT_EQ(shown.at(8, 10).attr, makeAttribute(8, 7));
  EXPECT_EQ(shown, f.system.screen.grid());
}

class RestartFrameTest : public ::testing::Test {
 protected:
  SystemFixture f;
  Screen& screen = f.system.screen;
  KeyboardBuffer& keys = f.system.keys;
};

TEST_F(RestartFrameTest, NothingDrawnDuringTheWaitDefersTheNextFrame) {
  screen.print("a");
  screen.present();
  ASSERT_EQ(f.terminal.presents, 1);
  f.timer.advance(1s);  // a long wait, nothing drawn meanwhile
  screen.restartFrame();

  screen.print("b");
  f.timer.advance(Screen::kFrameInterval - 1ms);
  EXPECT_TRUE(keys.pollKey().empty());
  EXPECT_EQ(f.terminal.presents, 1) << "a frame interval counts from the end of the wait";
  f.timer.advance(1ms);
  EXPECT_TRUE(keys.pollKey().empty());
  EXPECT_EQ(f.terminal.presents, 2);
  EXPECT_EQ(*f.terminal.shown, screen.grid());
}

TEST_F(RestartFrameTest, SomethingDrawnBeforeTheEndOfTheWaitStaysDue) {
  screen.present();
  f.timer.advance(1s);
  screen.print("c");  // drawn after the presentation that began the wait
  screen.restartFrame();
  EXPECT_TRUE(keys.pollKey().empty());
  EXPECT_EQ(f.terminal.presents, 2) << "the change was due long ago";
}

}  // namespace
}  // namespace garland::testing
