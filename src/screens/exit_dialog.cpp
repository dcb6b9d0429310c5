#include "screens/exit_dialog.h"

#include "console/console.h"
#include "console/cp866.h"
#include "console/key_code.h"
#include "console/lamp_port.h"
#include "files/settings.h"
#include "player/clock_box.h"
#include "player/context.h"
#include "player/flush_keys.h"
#include "screens/screen_furniture.h"
#include "screens/sound_cue.h"

namespace garland {

ExitDialog::Answer ExitDialog::run() {
  Console& console = context_.console;
  context_.furniture.drawFrame(16, 18, 19, 63, 14, 4);
  flushKeys(console);
  context_.cues.attention();

  console.moveCursor(17, 33);
  console.setColors(14, 4);
  console.printLine("Закончить работу?"_cp);
  console.moveCursor(18, 27);
  console.setColors(14, 4);
  console.print("<");
  console.setColors(15, 4);
  console.print("ENTER");
  console.setColors(14, 4);
  console.print("> - да     <"_cp);
  console.setColors(15, 4);
  console.print("ESC");
  console.setColors(14, 4);
  console.printLine("> - нет"_cp);

  // Only ENTER and ESC answer; every other key is dropped.
  for (;;) {
    const KeyCode key = context_.clockBox.waitForKey();
    if (key.is(ch::kEnter)) {
      shutDown(context_);
      return Answer::kExit;
    }
    if (key.is(ch::kEsc)) {
      context_.furniture.drawKeyHelp();
      context_.cues.cancel();
      return Answer::kStay;
    }
  }
}

void shutDown(Context& context) {
  context.lampPort.write(context.settings.portAddress, 0);
  context.console.setColors(7, 0);
  context.console.clearScreen();
}

}  // namespace garland
