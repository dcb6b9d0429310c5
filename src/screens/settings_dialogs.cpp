#include "screens/settings_dialogs.h"

#include <string>

#include "console/keyboard_buffer.h"
#include "console/line_input.h"
#include "console/screen.h"
#include "core/cp866.h"
#include "core/key_code.h"
#include "core/number_text.h"
#include "core/port_table.h"
#include "files/settings.h"
#include "screens/clock_box.h"
#include "screens/context.h"
#include "screens/screen_furniture.h"
#include "screens/sound_cue.h"

namespace garland {

NextStep SpeedDialog::run() {
  Screen& screen = context_.screen;
  KeyboardBuffer& keys = context_.keys;
  Settings& settings = context_.settings;
  for (;;) {
    // Clear the speed field and the blank behind it in the colours in force
    // (those the clock box left, or red after a refused entry).
    screen.moveCursor(14, 29);
    screen.printLine("    ");
    screen.moveCursor(14, 29);
    screen.hideCursor();
    screen.setCursorShape(0, 7);
    screen.setColors(4, 7);
    const std::string entry = inputText(screen, keys, "");

    settings.setSpeed(static_cast<float>(numberValue(entry)));

    // The stored speed text is three characters, padded with zeros on the
    // left; an empty entry stores nothing; a longer one is asked again.
    std::string speedText;
    switch (entry.size()) {
      case 0:
        break;
      case 1:
        speedText = "00" + entry;
        break;
      case 2:
        speedText = "0" + entry;
        break;
      case 3:
        speedText = entry;
        break;
      default:
        continue;
    }
    settings.saveSpeed(speedText);
    return NextStep::kMainScreen;
  }
}

void PortDialog::run() {
  Screen& screen = context_.screen;
  ScreenFurniture& furniture = context_.furniture;
  furniture.drawFrame(18, 7, 20, 62, 6, 0);
  screen.moveCursor(18, 9);
  screen.setColors(6, 0);
  screen.printLine("┤ Изменение порта выхода ├"_cp);

  screen.moveCursor(19, 10);
  screen.setColors(7, 0);
  screen.print("Нажмите: "_cp);
  for (const PortEntry& port : kPortTable) {
    screen.setColors(15, 0);
    screen.print(std::string(1, port.digit));
    screen.setColors(7, 0);
    screen.print(" - " + std::string(port.name) + ", ");
  }
  screen.setColors(15, 0);
  screen.print("ESC");
  screen.setColors(7, 0);
  screen.printLine(" - отказ"_cp);

  for (;;) {
    const KeyCode key = context_.clockBox.waitForKey();
    if (key.is(ch::kEsc)) {
      furniture.drawKeyHelp();
      context_.cues.cancel();
      return;
    }
    if (!key.isCharacter()) continue;
    const std::optional<PortIndex> port = PortIndex::ofDigit(static_cast<char>(key.code()));
    if (!port) continue;
    context_.settings.port = port;
    furniture.showPort();
    furniture.drawKeyHelp();
    context_.settings.savePort(port->entry().digit);
    return;
  }
}

}  // namespace garland
