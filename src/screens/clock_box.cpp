#include "screens/clock_box.h"

#include <string>

#include "console/console.h"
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

  console_.moveCursor(4, 61);
  console_.setColors(1, 7);
  console_.print(day);
  console_.print(".");
  console_.print(month);
  console_.print(".");
  console_.printLine(year);
  console_.moveCursor(5, 62);
  console_.printLine(clock_.timeText());
}

KeyCode ClockBox::waitForKey() {
  for (;;) {
    refresh();
    const KeyCode key = console_.pollKey();
    if (!key.empty()) return key;
    // Asleep until a key comes or the time shown moves on.
    console_.waitForInput(clock_.untilTimeTextChanges());
  }
}

}  // namespace garland
