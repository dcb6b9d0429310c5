#include "screens/settings_dialogs.h"

#include <string>

#include "console/console.h"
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
  Console& console = context_.console;
  Settings& settings = context_.settings;
  for (;;) {
    // Clear the speed field and the blank behind it in the colours in force
    // (those the clock box left, or red after a refused entry).
    console.moveCursor(14, 29);
    console.printLine("    ");
    console.moveCursor(14, 29);
    console.hideCursor();
    console.setCursorShape(0, 7);
    console.setColors(4, 7);
    const std::string entry = console.inputText("");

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
  Console& console = context_.console;
  ScreenFurniture& furniture = context_.furniture;
  furniture.drawFrame(18, 7, 20, 62, 6, 0);
  console.moveCursor(18, 9);
  console.setColors(6, 0);
  console.printLine("┤ Изменение порта выхода ├"_cp);

  console.moveCursor(19, 10);
  console.setColors(7, 0);
  console.print("Нажмите: "_cp);
  for (const PortEntry& port : kPortTable) {
    console.setColors(15, 0);
    console.print(std::string(1, port.digit));
    console.setColors(7, 0);
    console.print(" - " + std::string(port.name) + ", ");
  }
  console.setColors(15, 0);
  console.print("ESC");
  console.setColors(7, 0);
  console.printLine(" - отказ"_cp);

  for (;;) {
    const KeyCode key = context_.clockBox.waitForKey();
    if (key.is(ch::kEsc)) {
      furniture.drawKeyHelp();
      context_.cues.cancel();
      return;
    }
    if (!key.isCharacter()) continue;
    const PortEntry* port = findPortByDigit(static_cast<char>(key.code()));
    if (port == nullptr) continue;
    context_.settings.portAddress = static_cast<float>(port->address);
    furniture.showPort();
    furniture.drawKeyHelp();
    context_.settings.savePort(port->digit);
    return;
  }
}

}  // namespace garland
