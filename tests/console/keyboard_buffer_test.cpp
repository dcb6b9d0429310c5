// Tests of the keyboard buffer: keys in the order typed, the 15-key bound,
// the keys held back or filtered while the terminal cannot show the screen,
// and the waits, which bring the screen up to date before they block.
#include "console/keyboard_buffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/screen.h"
#include "support/fakes.h"

namespace garland {
namespace {

using namespace std::chrono_literals;
using testing::FakeTerminal;
using testing::FakeTimer;

class KeyboardBufferTest : public ::testing::Test {
 protected:
  FakeTerminal terminal;
  FakeTimer timer;
  Screen screen{terminal, timer};
  KeyboardBuffer keys{terminal, timer, screen};
};

TEST_F(KeyboardBufferTest, PollKeyReturnsKeysInOrderAndNeverWaits) {
  terminal.type("a");
  terminal.press(KeyCode::character(ch::kCtrlC));
  terminal.pressScan(scan::kHome);
  EXPECT_EQ(keys.pollKey(), KeyCode::character('a'));
  EXPECT_EQ(keys.pollKey(), KeyCode::character(3));
  EXPECT_EQ(keys.pollKey().text(), std::string("\0\x47", 2));
  EXPECT_TRUE(keys.pollKey().empty());
  EXPECT_TRUE(keys.pollKey().empty());
  EXPECT_EQ(terminal.waits, 0);
}

TEST_F(KeyboardBufferTest, BusyPollingStillReachesTheScreen) {
  screen.present();
  int frames = 0;
  for (int i = 0; i < 100; ++i) {
    screen.print("x");
    timer.advance(1ms);
    EXPECT_TRUE(keys.pollKey().empty());
    frames = terminal.presents - 1;
  }
  // 100 ms of output polled every millisecond: one frame per 16 ms.
  EXPECT_EQ(frames, 100 / 16);
  EXPECT_EQ(terminal.waits, 0);
}

TEST_F(KeyboardBufferTest, WaitForInputPresentsAtOnceThenWaits) {
  screen.present();
  terminal.idleWaitsAllowed = 1;
  screen.print("a");
  keys.waitForInput();
  EXPECT_EQ(terminal.presents, 2) << "a wait does not keep the screen behind";
  EXPECT_EQ(terminal.waits, 1);
  EXPECT_EQ(*terminal.shown, screen.grid());
}

TEST_F(KeyboardBufferTest, WhileBusyTheKeyboardBufferHoldsFifteenKeysAndDropsTheRest) {
  const KeyboardBuffer::Busy busy(keys);
  terminal.type("abcdefghijklmnopqrst");  // 20 keys typed while nothing read
  EXPECT_EQ(keys.pollKey(), KeyCode::character('a'));
  EXPECT_EQ(terminal.keysLeft(), 0u) << "the poll took everything the terminal had";
  EXPECT_EQ(keys.keysWaiting(), 14u);
  // Room freed by reading takes the next keys typed.
  terminal.type("UV");
  std::string read;
  for (KeyCode key = keys.pollKey(); !key.empty(); key = keys.pollKey()) {
    read += static_cast<char>(key.code());
  }
  EXPECT_EQ(read, "bcdefghijklmnoU") << "p to t came while the buffer was full, V too";
}

// A paste, or a quick typist over a slow link, while the program waits for
// keys: every key is taken, in order, however many come at once.
TEST_F(KeyboardBufferTest, WhileTheProgramWaitsForKeysEveryKeyTypedIsTaken) {
  const std::string pasted(260, 'x');
  terminal.type(pasted + "END");
  std::string read;
  for (KeyCode key = keys.pollKey(); !key.empty(); key = keys.pollKey()) {
    read += static_cast<char>(key.code());
  }
  EXPECT_EQ(read, pasted + "END");
}

// Keys that piled up while busy are held to the bound when the busy time
// ends, and keys typed afterwards are all taken again.
TEST_F(KeyboardBufferTest, WhatPiledUpWhileBusyIsHeldToTheBoundWhenItEnds) {
  {
    const KeyboardBuffer::Busy busy(keys);
    {
      const KeyboardBuffer::Busy nested(keys);
      terminal.type("abcdefghij");
    }
    EXPECT_TRUE(keys.busy()) << "still busy: the outer one lives";
    terminal.type("klmnopqrst");  // 20 keys now, none read
  }
  EXPECT_FALSE(keys.busy());
  EXPECT_EQ(terminal.keysLeft(), 0u);
  EXPECT_EQ(keys.keysWaiting(), KeyboardBuffer::kCapacity);
  terminal.type("UVWXYZ");
  std::string read;
  for (KeyCode key = keys.pollKey(); !key.empty(); key = keys.pollKey()) {
    read += static_cast<char>(key.code());
  }
  EXPECT_EQ(read, "abcdefghijklmnoUVWXYZ");
}

TEST_F(KeyboardBufferTest, WhileTheScreenCannotShowKeysWaitForIt) {
  terminal.displayRows = 24;
  terminal.type(" a");
  EXPECT_FALSE(screen.isShown());
  EXPECT_TRUE(keys.pollKey().empty());
  EXPECT_FALSE(keys.isKeyWaiting(KeyCode::character(' ')));
  EXPECT_EQ(keys.keysWaiting(), 2u);
  terminal.displayRows = 25;
  EXPECT_TRUE(keys.isKeyWaiting(KeyCode::character(' ')));
  EXPECT_EQ(keys.pollKey(), KeyCode::character(' '));
  EXPECT_EQ(keys.pollKey(), KeyCode::character('a'));
}

TEST_F(KeyboardBufferTest, TheKeysANoticeNamesAreReadThereAndAllOthersDropped) {
  screen.setTextMode(43);
  terminal.displayRows = 25;
  keys.setSizeNoticeKeys("Esc: back", {KeyCode::character(ch::kEsc)});
  EXPECT_EQ(terminal.noticeKeys, "Esc: back");
  terminal.type("x\033y");
  EXPECT_EQ(keys.pollKey(), KeyCode::character(ch::kEsc));
  EXPECT_TRUE(keys.pollKey().empty());
  EXPECT_EQ(keys.keysWaiting(), 0u) << "x and y are gone";

  // Without notice keys, keys wait again; the notice names none.
  keys.setSizeNoticeKeys({}, {});
  EXPECT_EQ(terminal.noticeKeys, "");
  terminal.type("z");
  EXPECT_TRUE(keys.pollKey().empty());
  terminal.displayRows = 43;
  EXPECT_EQ(keys.pollKey(), KeyCode::character('z'));
}

TEST_F(KeyboardBufferTest, WaitsPassTheirTimeoutOrNoneAndAWaitUntilADeadlineSleepsToIt) {
  terminal.idleWaitsAllowed = 3;
  keys.waitForInput();
  keys.waitForInput(std::chrono::microseconds(1500));
  EXPECT_EQ(terminal.timeouts, (std::vector<std::chrono::milliseconds>{
                                   Terminal::kNoTimeout, std::chrono::milliseconds(2)}))
      << "a timeout is rounded up, never down";
  const Timer::TimePoint deadline = timer.now() + 3s;
  keys.waitForInputUntil(deadline);
  EXPECT_EQ(timer.now(), deadline);
  terminal.pressLater(KeyCode::character('k'));
  keys.waitForInputUntil(deadline + 1s);
  EXPECT_EQ(timer.now(), deadline) << "a key ends the wait before its deadline";
}

// Each wait presents what was drawn before it blocks, and the next frame
// outside a wait is due a frame interval after the wait ends, not after the
// presentation that began it.
TEST_F(KeyboardBufferTest, EveryWaitPresentsFirstAndTheNextFrameCountsFromItsEnd) {
  const std::vector<std::pair<const char*, std::function<void()>>> waits = {
      {"waitForInput()", [&] { keys.waitForInput(); }},
      {"waitForInput(5s)", [&] { keys.waitForInput(5s); }},
      {"waitForInputUntil", [&] { keys.waitForInputUntil(timer.now() + 1s); }},
  };
  terminal.idleWaitsAllowed = 2;
  for (const auto& [name, wait] : waits) {
    screen.print("a");
    const int before = terminal.presents;
    int presentsDuringTheWait = -1;
    terminal.doLater([&] {
      presentsDuringTheWait = terminal.presents;
      timer.advance(1s);  // the wait lasts a second, nothing drawn meanwhile
    });
    wait();
    EXPECT_EQ(presentsDuringTheWait, before + 1) << name << ": presented before it blocked";
    EXPECT_EQ(terminal.shown->rowBytes(1), screen.grid().rowBytes(1)) << name;

    screen.print("b");
    timer.advance(Screen::kFrameInterval - 1ms);
    EXPECT_TRUE(keys.pollKey().empty());
    EXPECT_EQ(terminal.presents, before + 1) << name << ": too soon after the wait";
    timer.advance(1ms);
    EXPECT_TRUE(keys.pollKey().empty());
    EXPECT_EQ(terminal.presents, before + 2) << name;
  }
}

}  // namespace
}  // namespace garland
