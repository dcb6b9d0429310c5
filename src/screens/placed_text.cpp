/*
 * Sets the cursor and the colours afresh for each text, so no entry depends on the one before it.
 */
#include "screens/placed_text.h"

#include "console/screen.h"

namespace garland {

void writeTexts(Screen& screen, std::span<const PlacedText> texts) {
  for (const PlacedText& t : texts) {
    screen.moveCursor(t.row, t.column);
    screen.setColors(t.foreground, t.background);
    if (t.lineEnd) {
      screen.printLine(t.text);
    } else {
      screen.print(t.text);
    }
  }
}

}  // namespace garland
