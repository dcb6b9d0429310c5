// Terminal: the narrow boundary between the console and a real display with
// a keyboard. The console keeps the screen as a ScreenGrid and hands it over
// to be shown; keys come back as KeyCodes. The Linux realisation sits in
// src/platform/.
#pragma once

#include <chrono>
#include <optional>

#include "console/screen_grid.h"
#include "core/key_code.h"

namespace garland {

class Terminal {
 public:
  virtual ~Terminal() = default;

  // Brings the display up to date with the grid and its cursor. Only the
  // cells that changed since the last call need to be sent.
  virtual void present(const ScreenGrid& grid) = 0;
  // The oldest waiting key, if any. Never waits.
  virtual std::optional<KeyCode> readKey() = 0;
  // Blocks until a key may be waiting or the timeout has passed.
  virtual void waitForInput(std::chrono::milliseconds timeout) = 0;
  // The console's bell.
  virtual void beep() = 0;
};

}  // namespace garland
