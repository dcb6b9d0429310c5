// ClockBox: the framed date and time in the upper right corner of the main
// screen and the editor screen, rewritten by every key loop.
#pragma once

#include "core/key_code.h"
#include "show/clock_display.h"

namespace garland {

class Screen;
class KeyboardBuffer;
class ScreenFurniture;
class Clock;

class ClockBox final : public ClockDisplay {
 public:
  ClockBox(Screen& screen, KeyboardBuffer& keys, ScreenFurniture& furniture, Clock& clock)
      : screen_(screen), keys_(keys), furniture_(furniture), clock_(clock) {}

  // The frame (rows 3-6, columns 58-73, 1 on 7), then refresh.
  void draw();
  // DD.MM.YYYY at (4, 61) and HH:MM:SS at (5, 62) in 1 on 7; leaves the
  // colours 1 on 7 and the cursor at the start of row 6.
  void refresh() override;

  // The key wait of the key loops: refresh, poll, and while no key came,
  // wait for input until the time shown changes; returns the key.
  KeyCode waitForKey();

 private:
  Screen& screen_;
  KeyboardBuffer& keys_;
  ScreenFurniture& furniture_;
  Clock& clock_;
};

}  // namespace garland
