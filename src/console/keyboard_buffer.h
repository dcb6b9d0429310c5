// KeyboardBuffer: the keys typed and not yet read, at most 15 of them, in
// the order typed. While the terminal cannot show the screen, keys wait here
// unless a screen named the keys of the size notice. Every wait for a key
// first brings the Screen up to date on the terminal, so that the operator
// answers what the screen shows.
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

#include "console/terminal.h"
#include "core/key_code.h"
#include "core/timer.h"

namespace garland {

class Screen;

class KeyboardBuffer {
 public:
  // The buffer holds at most this many keys; keys typed while it is full
  // are dropped.
  static constexpr std::size_t kCapacity = 15;

  // `screen` is the screen its polls and waits bring up to date.
  KeyboardBuffer(Terminal& terminal, Timer& timer, Screen& screen);

  // The oldest waiting key, or an empty KeyCode at once. Every poll first
  // presents the screen when a frame is due, then takes all the terminal
  // has into the buffer. While the terminal cannot show the screen
  // (Screen::isShown), keys wait in the buffer, unless a screen named keys
  // for the size notice (setSizeNoticeKeys).
  KeyCode pollKey();
  // Whether `key` is among the keys typed and not yet read. It looks without
  // taking: every key stays waiting, in the order typed. False while the
  // terminal cannot show the screen.
  bool isKeyWaiting(KeyCode key);
  // The keys in the buffer now.
  std::size_t keysWaiting() const { return keys_.size(); }

  // The keys that work while the terminal's size notice shows, and `text`,
  // the line of the notice that names them: while the terminal cannot show
  // the screen, these keys are read as usual and every other key typed is
  // dropped. With none (as at the start), keys typed meanwhile wait until
  // the screen shows.
  void setSizeNoticeKeys(std::string_view text, std::vector<KeyCode> keys);

  // Used by key loops after an empty poll: presents the screen and blocks
  // until a key may be waiting; the screen's next frame then counts from
  // the end of the wait (Screen::restartFrame).
  void waitForInput();
  // As waitForInput, for at most `longest`.
  void waitForInput(Timer::Duration longest);
  // As waitForInput, until `deadline` at the latest.
  void waitForInputUntil(Timer::TimePoint deadline);

 private:
  // Takes every key the terminal has into the buffer.
  void takeTypedKeys();

  Terminal& terminal_;
  Timer& timer_;
  Screen& screen_;
  std::deque<KeyCode> keys_;
  std::vector<KeyCode> noticeKeys_;
};

}  // namespace garland
