// Terminal: the narrow boundary between the console and a real display with
// a keyboard. The Screen keeps the screen as a ScreenGrid and hands it over
// to be shown; keys come back as KeyCodes into the KeyboardBuffer. The Linux realisation sits in
// src/platform/.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "boundary/screen_grid.h"
#include "boundary/timer.h"
#include "core/key_code.h"

namespace garland {

class Terminal {
 public:
  // A timeout of waitForInput that waits for input alone.
  static constexpr std::chrono::milliseconds kNoTimeout = std::chrono::milliseconds::max();

  virtual ~Terminal() = default;

  // Brings the display up to date with the grid and its cursor. Only the
  // cells that changed since the last call need to be sent. Never waits for
  // the display: a grid it cannot take at once is merged into the next one.
  virtual void present(const ScreenGrid& grid) = 0;
  // The oldest waiting key, if any. Never waits.
  virtual std::optional<KeyCode> readKey() = 0;
  // Blocks until a key may be waiting or the timeout has passed.
  virtual void waitForInput(std::chrono::milliseconds timeout) = 0;
  // Blocks until a key may be waiting or `deadline` of `timer` has come.
  virtual void waitForInputUntil(Timer& timer, Timer::TimePoint deadline) = 0;
  // The console's bell.
  virtual void beep() = 0;

  // Whether the display shows `rows` rows of 80 columns. While it is too
  // small for the grid presented, it shows a notice naming the size it
  // needs instead.
  virtual bool fits(int rows) = 0;
  // A line of that notice naming the keys that work while it shows; empty
  // for none.
  virtual void setNoticeKeys(std::string_view text) = 0;
};

}  // namespace garland
