#include "show/player.h"

#include <algorithm>
#include <cmath>

#include "console/keyboard_buffer.h"
#include "console/screen.h"
#include "core/cp866.h"
#include "core/last_characters.h"
#include "core/number_text.h"
#include "core/whole_number.h"
#include "devices/lamp_port.h"
#include "files/fragment_table.h"
#include "files/settings.h"

namespace garland {

namespace {

constexpr auto kLampsOff = "■■■■■■■■■■■■■■■■"_cp;
constexpr auto kLampOn = "█"_cp;
constexpr auto kLampOff = "■"_cp;

// A fragment whose value is above this is a delay fragment.
constexpr double kDelayThreshold = 2000;
// The characters of a whole fragment.
constexpr std::size_t kFragmentLength = 4;

}  // namespace

KeyCode Player::play() {
  // A new show counts its pace afresh.
  paced_ = false;
  // The show keeps the program busy: a held key piles up no further than
  // the keyboard buffer holds.
  const KeyboardBuffer::Busy busy(keys_);

  screen_.moveCursor(8, 10);
  screen_.setColors(8, 7);
  screen_.printLine(kLampsOff);

  for (;;) {
    bool cycleStarts = true;
    const double cycleEnd = table_.groupCount;

    // Counted in whole numbers, so that the count goes on exactly whatever
    // the show's size.
    for (std::size_t index = 0; static_cast<double>(index) <= cycleEnd; ++index) {
      const std::string_view fragment = table_.entry(index);
      // The clock box is brought up to date once a cycle, before the first
      // fragment number of the cycle is drawn.
      const auto drawIndex = [&] {
        if (cycleStarts) clock_.refresh();
        showIndex(index);
      };
      // The left-over entry at the end of a cycle (fewer than four
      // characters) is always a lamp fragment, even when it spells a large
      // number such as "1E4": so every cycle reads the keyboard at least
      // once and a show of delay fragments can still be stopped.
      if (fragment.size() == kFragmentLength && numberValue(fragment) > kDelayThreshold) {
        drawIndex();
        delayValue = 10.0f * static_cast<float>(numberValue(lastCharacters(fragment, 3)));
      } else if (keys_.nextPollsMiss(KeyCode::character(ch::kSpace), 4)) {
        // None of the fragment's four polls can read SPACE: the byte goes
        // out first, at the end of the pause, and the drawing follows it.
        for (std::size_t at = 0; at < 4; ++at) lampValues[at] = lampValue(fragment, at);
        writeLamps();
        drawIndex();
        for (int k = 1; k <= 4; ++k) {
          const float lamp = lampValues[static_cast<std::size_t>(k - 1)];
          if (lamp == 1 || lamp == 0) showLamp(k, lamp == 1);
        }
        keys_.skipPolls(4);
        clock_.refresh();
      } else {
        drawIndex();
        for (int k = 1; k <= 4; ++k) {
          const KeyCode key = keys_.pollKey();
          if (key.is(ch::kSpace)) return key;

          const auto at = static_cast<std::size_t>(k - 1);
          float& lamp = lampValues[at];
          lamp = lampValue(fragment, at);
          if (lamp == 1 || lamp == 0) showLamp(k, lamp == 1);
        }
        writeLamps();
        clock_.refresh();
      }
      cycleStarts = false;
      pause();
    }
  }
}

void Player::showIndex(std::size_t index) {
  screen_.moveCursor(10, 22);
  screen_.setColors(1, 7);
  screen_.printFieldLine("####", static_cast<double>(index));
}

float Player::lampValue(std::string_view fragment, std::size_t at) {
  // A fragment shorter than the lamp's place counts 0 for it.
  const std::string_view digit = at < fragment.size() ? fragment.substr(at, 1) : "";
  return static_cast<float>(numberValue(digit));
}

void Player::writeLamps() {
  lampPort_.write(settings_.port, static_cast<double>(lampSum()));
}

void Player::showLamp(int k, bool lit) {
  screen_.setColors(lit ? 4 : 8, 7);
  for (int copy = 0; copy < 4; ++copy) {
    screen_.moveCursor(8, 9 + k + 4 * copy);
    screen_.printLine(lit ? kLampOn : kLampOff);
  }
}

float Player::lampSum() const {
  // Lamp 8 weighs 128 down to lamp 1 weighing 1.
  float sum = 0;
  float weight = 256;
  for (int k = 8; k >= 1; --k) {
    weight /= 2;
    sum += lampValues[static_cast<std::size_t>(k - 1)] * weight;
  }
  return sum;
}

void Player::pause() {
  const float count = delayValue * settings_.delayMultiplier;
  if (!(count >= 1)) return;
  // Beyond this a pause would outlast any show; it also keeps the
  // arithmetic below in range.
  constexpr double kMaxSteps = 1e13;
  const auto steps =
      static_cast<long long>(std::floor(std::min(static_cast<double>(count), kMaxSteps)));
  const Timer::Duration length = std::chrono::duration_cast<Timer::Duration>(kPauseStep * steps);

  // Each pause ends a fixed length after the previous one, so the time
  // spent drawing does not add up; a show that fell behind by more than a
  // pause counts afresh from now.
  const Timer::TimePoint now = timer_.now();
  Timer::TimePoint deadline = deadline_ + length;
  if (!paced_ || deadline < now) deadline = now + length;
  if (length <= kWatchedPause) {
    timer_.sleepUntil(deadline);
  } else {
    // Asleep on the keyboard until a key, or until a five-hundredth of the
    // pause before its deadline: a wait on the keyboard may end up to a
    // thousandth of its length late (the system's slack for such waits).
    // The SPACE is not read here: it stays waiting for the next lamp
    // fragment's poll, which now comes at once. The rest sleeps to the
    // deadline as a short pause does; a SPACE typed meanwhile is read by the
    // poll right after it.
    const Timer::TimePoint watchedUntil = deadline - length / kWaitSlackShare;
    for (Timer::TimePoint t = now; t < watchedUntil; t = timer_.now()) {
      if (keys_.isKeyWaiting(KeyCode::character(ch::kSpace))) {
        paced_ = false;
        return;
      }
      keys_.waitForInputUntil(watchedUntil);
    }
    timer_.sleepUntil(deadline);
  }
  deadline_ = deadline;
  paced_ = true;
}

}  // namespace garland
