// Player: plays the show. It walks the fragment table from entry 0 to the
// end and round again, lights the lamp strip, writes the lamp byte to the
// port and pauses after every fragment, until SPACE is read. Whenever the
// keys typed so far show that a fragment's polls cannot read SPACE, its
// byte goes to the port first thing after the pause and the fragment
// number, the strip and the polls follow; otherwise the fragment keeps the
// order of its polls, each before its lamp.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "boundary/timer.h"
#include "core/key_code.h"
#include "show/clock_display.h"

namespace garland {

class Screen;
class KeyboardBuffer;
class LampPort;
class FragmentTable;
class Settings;

class Player {
 public:
  // The real length of one pause step.
  static constexpr std::chrono::nanoseconds kPauseStep{50'000};
  // A pause longer than this ends early when a SPACE is waiting, so that no
  // speed can make the show impossible to stop: it sleeps on the keyboard
  // until shortly before its deadline. Shorter pauses run their full length.
  static constexpr std::chrono::seconds kWatchedPause{1};
  // A watched pause's wait on the keyboard stops this share of its length
  // short; the rest sleeps by the clock to the deadline.
  static constexpr int kWaitSlackShare = 500;

  // `pauseTimer` is the timer the pauses sleep on.
  Player(Screen& screen, KeyboardBuffer& keys, ClockDisplay& clock, LampPort& lampPort,
         const FragmentTable& table, const Settings& settings, Timer& pauseTimer)
      : screen_(screen),
        keys_(keys),
        clock_(clock),
        lampPort_(lampPort),
        table_(table),
        settings_(settings),
        timer_(pauseTimer) {}

  float delayValue = 300;
  std::array<float, 8> lampValues{};  // lamps 1..8 at indices 0..7

  // Plays until SPACE is read, then returns that key.
  KeyCode play();

 private:
  // Lamp k (1 to 4) of the strip, in all four of its places, lit or off.
  void showLamp(int k, bool lit);
  // The lamp byte: the lamp values weighed 1 for lamp 1 up to 128 for lamp 8.
  float lampSum() const;
  // The lamp byte to the port.
  void writeLamps();
  // The fragment number field.
  void showIndex(std::size_t index);
  // The value of the lamp at `at` (0 to 3) of `fragment`.
  static float lampValue(std::string_view fragment, std::size_t at);
  // The pause after a fragment: delayValue x delayMultiplier steps, paced.
  void pause();

  Screen& screen_;
  KeyboardBuffer& keys_;
  ClockDisplay& clock_;
  LampPort& lampPort_;
  const FragmentTable& table_;
  const Settings& settings_;
  Timer& timer_;
  Timer::TimePoint deadline_{};
  bool paced_ = false;
};

}  // namespace garland
