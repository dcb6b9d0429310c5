// KeyboardBuffer: the keys typed and not yet read, in the order typed.
// While the program waits for keys (line input, the dialogs, the editor, the
// idle screens) every key typed is taken, however fast they come: a paste
// arrives whole. While it is busy (the show's pauses and polls, a long
// operation) the keys that pile up are held to 15, so a held-down key never
// runs ahead of the show. While the terminal cannot show the screen, keys
// wait here unless a screen named the keys of the size notice. Every wait for a key
// first brings the Screen up to date on the terminal, so that the operator
// answers what the screen shows.
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

#include "boundary/terminal.h"
#include "boundary/timer.h"
#include "core/key_code.h"

namespace garland {

class Screen;

class KeyboardBuffer {
 public:
  // While the program is busy the buffer holds at most this many keys;
  // keys typed while it is full are dropped.
  static constexpr std::size_t kCapacity = 15;

  // The program is busy while one lives (they nest): the keys typed
  // meanwhile are held to kCapacity, also those taken when it ends.
  class Busy {
   public:
    explicit Busy(KeyboardBuffer& keys);
    ~Busy();
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    KeyboardBuffer& keys_;
  };
  bool busy() const { return busy_ > 0; }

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

  // Whether the next `polls` polls would all read a key other than `key`,
  // or none, with the keys typed so far: it takes what the terminal has
  // first. False while the terminal cannot show the screen, where polls
  // follow the rules of the size notice.
  bool nextPollsMiss(KeyCode key, std::size_t polls);
  // What `polls` polls do after nextPollsMiss said they miss: the screen
  // presented when a frame is due and the `polls` oldest keys dropped. Keys
  // typed since wait in the terminal for the next poll.
  void skipPolls(std::size_t polls);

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
  // Takes every key the terminal has into the buffer; while busy, up to kCapacity.
  void takeTypedKeys();

  Terminal& terminal_;
  Timer& timer_;
  Screen& screen_;
  std::deque<KeyCode> keys_;
  std::vector<KeyCode> noticeKeys_;
  int busy_ = 0;
};

}  // namespace garland
