#include "screens/clock_box.h"

#include <string>

#include "console/keyboard_buffer.h"
#include "console/screen.h"
#include "devices/clock.h"
#include "screens/screen_furniture.h"

namespace garland {

void ClockBox::draw() {
  furniture_.drawFrame(3, 58, 6, 73, 1, 7);
  refresh();
}

void ClockBox::refresh() {
  // The clock gives MM-DD-YYYY; the box shows DD.MM.YYYY.
  const std::string date = clock_.dateText();
  const std::string month = date.substr(0, 2);
  const std::string day = date.size() >= 5 ? date.substr(3, 2) : std::string();
  const std::string year = date.size() >= 4 ? date.substr(date.size() - 4) : date;

  screen_.moveCursor(4, 61);
  screen_.setColors(1, 7);
  screen_.print(day);
  screen_.print(".");
  screen_.print(month);
  screen_.print(".");
  screen_.printLine(year);
  screen_.moveCursor(5, 62);
  screen_.printLine(clock_.timeText());
}

KeyCode ClockBox::waitForKey() {
  for (;;) {
    refresh();
    const KeyCode key = keys_.pollKey();
    if (!key.empty()) return key;
    // Asleep until a key comes or the time shown moves on.
    keys_.waitForInput(clock_.untilTimeTextChanges());
  }
}

}  // namespace garland
