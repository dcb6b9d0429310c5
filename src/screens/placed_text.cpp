#include "screens/placed_text.h"

#include "console/console.h"

namespace garland {

void writeTexts(Console& console, std::span<const PlacedText> texts) {
  for (const PlacedText& t : texts) {
    console.moveCursor(t.row, t.column);
    console.setColors(t.foreground, t.background);
    if (t.lineEnd) {
      console.printLine(t.text);
    } else {
      console.print(t.text);
    }
  }
}

}  // namespace garland
