// Player: plays the show. It walks the fragment table from entry 0 to the
// end and round again, lights the lamp strip, writes the lamp byte to the
// port and pauses after every fragment, until SPACE is read.
#pragma once

#include <array>

#include "console/key_code.h"
#include "console/timer.h"

namespace garland {

struct Context;

class Player {
 public:
  // The real length of one pause step.
  static constexpr std::chrono::nanoseconds kPauseStep{50'000};

  explicit Player(Context& context) : context_(context) {}

  float delayValue = 300;
  std::array<float, 8> lampValues{};  // lamps 1..8 at indices 0..7

  // Plays until SPACE is read into `keyText`, then returns.
  void play(KeyCode& keyText);

 private:
  void pause();

  Context& context_;
  Timer::TimePoint deadline_{};
  bool paced_ = false;
};

}  // namespace garland
